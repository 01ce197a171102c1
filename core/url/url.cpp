#include "core/url/url.hpp"

#include "core/url/curl_url.hpp"
#include "core/url/host.hpp"
#include "core/url/percent_encoding.hpp"
#include "core/url/url_input.hpp"

#include <algorithm>
#include <utility>

namespace corvantile::url {

namespace {

using detail::Failure;

auto constexpr HttpDefaultPort = std::uint16_t{80};
auto constexpr HttpsDefaultPort = std::uint16_t{443};

std::uint16_t default_port(std::string_view scheme)
{
    return scheme == "https" ? HttpsDefaultPort : HttpDefaultPort;
}

// Control bytes and spaces make libcurl refuse the whole text as malformed; the URL rules name the part at fault.
boost::system::result<void, Failure> check_host_and_port(std::string_view host_and_port)
{
    auto const [host, port] = detail::split_host_and_port(host_and_port);
    if (host.empty()) {
        return Failure{UrlErrorKind::MissingHost, "no host"};
    }
    auto const is_forbidden = [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return byte <= 0x20U || byte == 0x7FU;
    };
    if (std::any_of(host.begin(), host.end(), is_forbidden)) {
        return Failure{UrlErrorKind::InvalidHost, "forbidden character in host"};
    }
    if (port && !std::all_of(port->begin(), port->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return Failure{UrlErrorKind::InvalidPort, "invalid port (a decimal number from 0 to 65535 is expected)"};
    }
    return {};
}

} // namespace

std::string Origin::to_string() const
{
    auto text = scheme + "://" + host;
    if (port != default_port(scheme)) {
        text += ":" + std::to_string(port);
    }
    return text;
}

UrlResult Url::parse(std::string_view text)
{
    auto parsed = parse_cleaned(detail::clean_input(text));
    if (!parsed) {
        return detail::describe(parsed.error(), text);
    }
    return std::move(*parsed);
}

UrlResult Url::resolve(std::string_view reference) const
{
    auto resolved = resolve_cleaned(detail::clean_input(reference));
    if (!resolved) {
        return detail::describe(resolved.error(), reference);
    }
    return std::move(*resolved);
}

Url::Parsed Url::parse_cleaned(std::string_view input)
{
    auto const split = detail::split_scheme(input);
    if (!split) {
        return Failure{UrlErrorKind::MissingScheme, "no scheme (a link must begin with http:// or https://)"};
    }
    auto scheme = detail::ascii_lowercase(split->scheme);
    if (scheme != "http" && scheme != "https") {
        return Failure{UrlErrorKind::UnsupportedScheme,
                       "unsupported scheme \"" + scheme + "\" (only http and https are accepted)"};
    }
    return parse_after_scheme(std::move(scheme), split->rest);
}

Url::Parsed Url::parse_after_scheme(std::string scheme, std::string_view rest)
{
    auto const text = detail::backslashes_to_slashes(rest);
    auto const parts = detail::split_components(text);
    if (auto const checked = check_host_and_port(parts.host_and_port); !checked) {
        return checked.error();
    }

    // libcurl sees neither the user-info (it would split it at the first "@", not the last) nor the fragment (it
    // drops an empty one), and gets the path and query encoded already, so that it keeps them as they are.
    auto curl_text = scheme + "://";
    curl_text += parts.host_and_port;
    curl_text += percent_encode(detail::decode_dot_segments(parts.path), PercentEncodeSet::Path);
    if (parts.query) {
        curl_text += '?';
        curl_text += percent_encode(*parts.query, PercentEncodeSet::SpecialQuery);
    }
    auto curl = detail::parse_with_curl(curl_text);
    if (!curl) {
        return curl.error();
    }
    auto host = detail::canonical_host(curl->host);
    if (!host) {
        return host.error();
    }

    Url url;
    url.scheme_ = std::move(scheme);
    url.username_ = percent_encode(parts.username.value_or(""), PercentEncodeSet::Userinfo);
    url.password_ = percent_encode(parts.password.value_or(""), PercentEncodeSet::Userinfo);
    url.host_ = std::move(*host);
    if (curl->port != default_port(url.scheme_)) {
        url.port_ = curl->port;
    }
    url.path_ = std::move(curl->path);
    url.query_ = std::move(curl->query);
    if (parts.fragment) {
        url.fragment_ = percent_encode(*parts.fragment, PercentEncodeSet::Fragment);
    }
    return url;
}

// The relative rules of the URL Standard for a base with an http(s) scheme, applied by building the absolute text
// from the base's serialised parts and parsing that.
Url::Parsed Url::resolve_cleaned(std::string_view input) const
{
    auto relative = input;
    if (auto const split = detail::split_scheme(input)) {
        // Under a base of the same scheme, "http:foo" and "http:/foo" are relative; "http://host/" is not.
        auto const rest = detail::backslashes_to_slashes(split->rest);
        if (detail::ascii_lowercase(split->scheme) != scheme_ || rest.starts_with("//")) {
            return parse_cleaned(input);
        }
        relative = split->rest;
    }

    auto const reference = detail::backslashes_to_slashes(relative);
    if (reference.empty()) {
        return without_fragment();
    }
    if (reference.starts_with("//")) {
        return parse_cleaned(scheme_ + ":" + reference);
    }
    if (reference.starts_with('/')) {
        return parse_cleaned(authority_prefix(true) + reference);
    }
    if (reference.starts_with('?')) {
        return parse_cleaned(authority_prefix(true) + path_ + reference);
    }
    if (reference.starts_with('#')) {
        return parse_cleaned(authority_prefix(true) + path_ + (query_ ? "?" + *query_ : "") + reference);
    }
    auto const directory = path_.substr(0, path_.rfind('/') + 1);
    return parse_cleaned(authority_prefix(true) + directory + reference);
}

std::uint16_t Url::port_or_default() const noexcept
{
    return port_.value_or(default_port(scheme_));
}

std::optional<std::string_view> Url::query() const noexcept
{
    return query_ ? std::optional<std::string_view>{*query_} : std::nullopt;
}

std::optional<std::string_view> Url::fragment() const noexcept
{
    return fragment_ ? std::optional<std::string_view>{*fragment_} : std::nullopt;
}

std::vector<std::string> Url::path_segments() const
{
    std::vector<std::string> segments;
    std::size_t begin = 1;
    while (true) {
        auto const slash = path_.find('/', begin);
        segments.push_back(path_.substr(begin, slash - begin));
        if (slash == std::string::npos) {
            return segments;
        }
        begin = slash + 1;
    }
}

std::string Url::last_path_segment_decoded() const
{
    return percent_decode(std::string_view{path_}.substr(path_.rfind('/') + 1));
}

std::string Url::href() const
{
    return serialise(true);
}

std::string Url::redacted() const
{
    return serialise(false);
}

std::string redacted_link(std::string_view text)
{
    if (auto const parsed = Url::parse(text)) {
        return parsed->redacted();
    }
    auto shown = std::string{text};
    if (auto const at = detail::userinfo_end(text); at != std::string_view::npos) {
        auto const authority_begin = text.find("://") + 3;
        shown.erase(authority_begin, at + 1 - authority_begin);
    }
    return shown;
}

Origin Url::origin() const
{
    return Origin{scheme_, host_, port_or_default()};
}

Url Url::without_fragment() const
{
    auto copy = *this;
    copy.fragment_.reset();
    return copy;
}

std::string Url::authority_prefix(bool with_credentials) const
{
    auto text = scheme_ + "://";
    if (with_credentials && has_credentials()) {
        text += username_;
        if (!password_.empty()) {
            text += ":" + password_;
        }
        text += "@";
    }
    text += host_;
    if (port_) {
        text += ":" + std::to_string(*port_);
    }
    return text;
}

std::string Url::serialise(bool with_credentials) const
{
    auto text = authority_prefix(with_credentials);
    text += path_;
    if (query_) {
        text += "?" + *query_;
    }
    if (fragment_) {
        text += "#" + *fragment_;
    }
    return text;
}

} // namespace corvantile::url
