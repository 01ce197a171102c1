#pragma once

#include "core/http/request.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::engine {

// A saved site login as the manager chose it for a download: the name and password, and the host of the URL it
// was chosen for.
struct SiteLogin
{
    std::string username;
    std::string password;
    std::string host;

    friend bool operator==(SiteLogin const&, SiteLogin const&) = default;
};

// RequestAuth: what a download's requests carry besides their URL, and to which hosts.
//
// MODEL
//   The login goes only to requests whose host is the login's host. The download's cookies go only to hosts of
//   the site of the download's link: its registrable domain and the names below it (by the Public Suffix List, so
//   "a.example.co.uk" and "b.example.co.uk" share cookies while "a.github.io" and "b.github.io" do not). An IP
//   address, or a host without a registrable domain ("localhost"), is matched exactly. A URL that does not parse
//   gets neither. The HTTP client further keeps both from other origins after a redirect.
//
// Thread safety: a plain value; const members may be called from any thread.
class RequestAuth
{
public:
    RequestAuth() = default;
    RequestAuth(std::string_view download_url, std::optional<SiteLogin> login, std::optional<std::string> cookies);

    // Adds basic authentication and the Cookie header to `request` where its URL allows them.
    void apply(http::Request& request) const;

    [[nodiscard]] bool sends_login_to(std::string_view url) const;
    [[nodiscard]] bool sends_cookies_to(std::string_view url) const;

private:
    std::optional<SiteLogin> login_;
    std::optional<std::string> cookies_;
    std::string cookie_site_; // a registrable domain, or the exact host when it has none
    bool cookie_site_exact_ = true;
};

// The site whose hosts share a cookie: the registrable domain of `host` (lower case, punycode for international
// names), or none for an IP address and for a host that has no registrable domain.
[[nodiscard]] std::optional<std::string> registrable_domain(std::string_view host);

// The host of `url` as the URL layer writes it, or none when it does not parse.
[[nodiscard]] std::optional<std::string> url_host(std::string_view url);

} // namespace corvantile::engine
