/*
 * Decides from each request's own URL whether a saved login and a download's cookies go with it.
 * The constructor works out the cookie site once from the download link; apply() then runs the two
 * checks separately, so a request can get one, both or neither. Hosts are compared as plain text,
 * which works because url_host() takes them from the same URL parser.
 */
#include "core/engine/request_auth.hpp"

#include "core/url/url.hpp"

#include <libpsl.h>

#include <algorithm>

namespace corvantile::engine {

namespace {

// The newest list on the system (Debian's publicsuffix file) or, failing that, the one built into libpsl. Made
// once and kept for the life of the process.
psl_ctx_t const* suffix_list() noexcept
{
    static psl_ctx_t const* const list = [] {
        psl_ctx_t const* latest = psl_latest(nullptr);
        return latest != nullptr ? latest : psl_builtin();
    }();
    return list;
}

bool is_ip_address(std::string_view host) noexcept
{
    // The URL layer writes IPv6 in brackets and every IPv4 form in dotted decimal.
    return host.starts_with('[') || (!host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
               return (c >= '0' && c <= '9') || c == '.';
           }));
}

bool is_same_or_below(std::string_view host, std::string_view site) noexcept
{
    // The dot keeps "notexample.com" out of "example.com" while "a.example.com" passes. The size
    // test comes first so that the index cannot wrap below zero.
    return host == site ||
           (host.size() > site.size() && host.ends_with(site) && host[host.size() - site.size() - 1] == '.');
}

} // namespace

std::optional<std::string> registrable_domain(std::string_view host)
{
    // Addresses must be sorted out first: suffix rules read names by their last labels and could
    // treat unrelated addresses as one site.
    if (host.empty() || is_ip_address(host)) {
        return std::nullopt;
    }
    auto const* list = suffix_list();
    if (list == nullptr) {
        return std::nullopt;
    }
    auto const text = std::string{host};
    // The result points into `text`, so it is copied before `text` goes away.
    char const* domain = psl_registrable_domain(list, text.c_str());
    if (domain == nullptr) {
        return std::nullopt;
    }
    return std::string{domain};
}

std::optional<std::string> url_host(std::string_view url)
{
    auto const parsed = url::Url::parse(url);
    if (!parsed) {
        return std::nullopt;
    }
    return std::string{parsed->host()};
}

RequestAuth::RequestAuth(std::string_view download_url,
                         std::optional<SiteLogin> login,
                         std::optional<std::string> cookies)
    : login_(std::move(login))
    , cookies_(std::move(cookies))
{
    if (auto const host = url_host(download_url)) {
        if (auto site = registrable_domain(*host)) {
            cookie_site_ = std::move(*site);
            cookie_site_exact_ = false;
        } else {
            cookie_site_ = *host;
        }
    }
}

bool RequestAuth::sends_login_to(std::string_view url) const
{
    if (!login_) {
        return false;
    }
    auto const host = url_host(url);
    return host && *host == login_->host;
}

bool RequestAuth::sends_cookies_to(std::string_view url) const
{
    // The site is empty when the download link did not parse; the cookies then go nowhere.
    if (!cookies_ || cookie_site_.empty()) {
        return false;
    }
    auto const host = url_host(url);
    if (!host) {
        return false;
    }
    return cookie_site_exact_ ? *host == cookie_site_ : is_same_or_below(*host, cookie_site_);
}

void RequestAuth::apply(http::Request& request) const
{
    if (sends_login_to(request.url)) {
        request.basic_auth = http::BasicAuth{login_->username, login_->password};
    }
    if (sends_cookies_to(request.url)) {
        // The header is appended, not replaced, so apply() should run once per request.
        request.headers.emplace_back("Cookie", *cookies_);
    }
}

} // namespace corvantile::engine
