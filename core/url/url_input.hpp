#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Taking an http(s) URL text apart before libcurl sees it. Internal to the URL layer.
namespace corvantile::url::detail {

// The text with leading and trailing C0 controls and spaces trimmed and every tab, CR and LF removed.
[[nodiscard]] std::string clean_input(std::string_view text);

struct SchemeSplit
{
    std::string_view scheme; // as written, not yet lower-cased
    std::string_view rest;   // everything after the ":"
};

// The scheme at the start of `text` (an ASCII letter, then letters, digits, "+", "-" or ".", ended by ":"), or
// nothing when the text does not begin with one and so can only be a relative reference.
[[nodiscard]] std::optional<SchemeSplit> split_scheme(std::string_view text);

// Backslashes before the query and the fragment turned into slashes, which is how http(s) URLs read them.
[[nodiscard]] std::string backslashes_to_slashes(std::string_view text);

// The parts of what follows "http:" or "https:" (backslashes already turned into slashes). Any number of slashes
// may follow the scheme. The authority ends at the first "/", "?" or "#"; its user-info ends at its last "@" and
// the user name at the user-info's first ":"; the query starts at the first "?" and the fragment at the first "#".
struct Components
{
    std::optional<std::string_view> username; // present when the authority holds an "@"
    std::optional<std::string_view> password; // present when the user-info holds a ":"
    std::string_view host_and_port;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

[[nodiscard]] Components split_components(std::string_view after_scheme);

struct HostAndPort
{
    std::string_view host;
    std::optional<std::string_view> port; // present when a ":" follows the host, possibly empty
};

// The host and port of an authority without user-info: the port follows the first ":" outside "[...]".
[[nodiscard]] HostAndPort split_host_and_port(std::string_view authority);

// The path with the percent-encoded forms of dot segments ("%2e", ".%2E", "%2e%2e" and so on) written as "." and
// "..", so that dot-segment removal treats them like the plain ones.
[[nodiscard]] std::string decode_dot_segments(std::string_view path);

[[nodiscard]] std::string ascii_lowercase(std::string_view text);

// Where the user-info of a text shaped like "scheme://user:password@host/..." ends (the position of its last "@"
// before the path), or npos. Works on any text, parsed or not, so a password never reaches a message.
[[nodiscard]] std::size_t userinfo_end(std::string_view text);

} // namespace corvantile::url::detail
