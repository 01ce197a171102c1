#pragma once

#include "core/url/url_error.hpp"

#include <boost/system/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::url {

// Url: a parsed http or https URL, held in the URL Standard's serialised form.
//
// MODEL
//   Links reach the program from users, web pages, playlists, manifests and redirects, so every one is read the
//   way browsers read it (the WHATWG URL Standard): Url::parse takes an absolute URL, Url::resolve a reference
//   against a base, and href() writes the result back. Only the http and https schemes are accepted; a text
//   without a scheme is an error, never a guess.
//
// HOW
//   libcurl's URL API does the heavy lifting: host decoding, IDN to punycode, IPv4 and IPv6 forms, port checks and
//   dot-segment removal. Around it sit small steps of our own where libcurl's result differs from the Standard:
//   input clean-up, backslashes, the user-info split, fragments, percent-encoding with the Standard's sets and
//   the last host checks. Resolving builds the absolute text from the base's parts by the Standard's relative
//   rules and parses that. See docs/internals/urls.md for the known differences.
//
// Every accessor returns the serialised (percent-encoded) form of its part. A Url is a plain value: copy it
// freely and share it between threads.
class Url;

using UrlResult = boost::system::result<Url, UrlError>;

// Scheme, host and port: what decides whether two URLs belong to the same site, for instance whether a login may
// follow a redirect. The port is always filled in (80 or 443 when the URL names none).
struct Origin
{
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;

    // "https://example.com", or "http://example.com:8080" when the port is not the scheme's default.
    [[nodiscard]] std::string to_string() const;

    friend bool operator==(Origin const&, Origin const&) = default;
};

class Url
{
public:
    // Parses an absolute http(s) URL.
    [[nodiscard]] static UrlResult parse(std::string_view text);

    // Resolves `reference` against this URL: a relative path ("seg-1.ts", "../a.zip"), a path ("/a.zip"), a query
    // ("?page=2"), a fragment ("#top"), a scheme-relative URL ("//cdn.example.com/a.ts") or an absolute URL.
    // Errors name the reference.
    [[nodiscard]] UrlResult resolve(std::string_view reference) const;

    [[nodiscard]] std::string_view scheme() const noexcept { return scheme_; }     // "http" or "https"
    [[nodiscard]] std::string_view username() const noexcept { return username_; } // "" when none
    [[nodiscard]] std::string_view password() const noexcept { return password_; } // "" when none
    [[nodiscard]] bool has_credentials() const noexcept { return !username_.empty() || !password_.empty(); }

    // Lower case; punycode for international names; IPv4 in dotted decimal; IPv6 in brackets.
    [[nodiscard]] std::string_view host() const noexcept { return host_; }
    // Absent when the URL names no port or the scheme's default one.
    [[nodiscard]] std::optional<std::uint16_t> port() const noexcept { return port_; }
    [[nodiscard]] std::uint16_t port_or_default() const noexcept;

    // Always begins with "/".
    [[nodiscard]] std::string_view path() const noexcept { return path_; }
    // Without the "?"; absent when the URL has no "?", empty for a lone "?".
    [[nodiscard]] std::optional<std::string_view> query() const noexcept;
    // Without the "#"; absent when the URL has no "#", empty for a lone "#".
    [[nodiscard]] std::optional<std::string_view> fragment() const noexcept;

    // The path split at "/" after its leading "/", still encoded: "/a/b/" gives "a", "b", "".
    [[nodiscard]] std::vector<std::string> path_segments() const;
    // The text after the last "/" of the path, percent-decoded into bytes (not checked to be UTF-8); empty when
    // the path ends with "/".
    [[nodiscard]] std::string last_path_segment_decoded() const;

    // The whole URL.
    [[nodiscard]] std::string href() const;
    // The whole URL without user name and password: the form every log line uses.
    [[nodiscard]] std::string redacted() const;
    [[nodiscard]] Origin origin() const;
    [[nodiscard]] Url without_fragment() const;

    friend bool operator==(Url const&, Url const&) = default;

private:
    using Parsed = boost::system::result<Url, detail::Failure>;

    Url() = default;

    // The steps after input clean-up; failures are tied to the caller's text by parse and resolve.
    [[nodiscard]] static Parsed parse_cleaned(std::string_view input);
    [[nodiscard]] static Parsed parse_after_scheme(std::string scheme, std::string_view rest);
    [[nodiscard]] Parsed resolve_cleaned(std::string_view input) const;

    [[nodiscard]] std::string serialise(bool with_credentials) const;
    // "scheme://user:password@host:port", the part that relative references keep.
    [[nodiscard]] std::string authority_prefix(bool with_credentials) const;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::string host_;
    std::optional<std::uint16_t> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// A link as log lines show it, for texts that may not have been parsed yet: the redacted URL when the text parses,
// otherwise the text without whatever stands where user-info would be.
[[nodiscard]] std::string redacted_link(std::string_view text);

} // namespace corvantile::url
