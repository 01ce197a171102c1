#include "core/url/url_input.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace corvantile::url::detail {

namespace {

bool is_ascii_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_case)
{
    return ascii_lowercase(text) == lower_case;
}

bool is_single_dot(std::string_view segment)
{
    return segment == "." || equals_ignoring_case(segment, "%2e");
}

bool is_double_dot(std::string_view segment)
{
    auto const lower = ascii_lowercase(segment);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

} // namespace

std::string clean_input(std::string_view text)
{
    auto const is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20U; };
    auto const first = std::find_if_not(text.begin(), text.end(), is_c0_or_space);
    auto const last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), is_c0_or_space).base();
    std::string cleaned;
    cleaned.reserve(static_cast<std::size_t>(last - first));
    std::copy_if(first, last, std::back_inserter(cleaned), [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
    return cleaned;
}

std::optional<SchemeSplit> split_scheme(std::string_view text)
{
    if (text.empty() || !is_ascii_alpha(text.front())) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        auto const c = text[i];
        if (c == ':') {
            return SchemeSplit{text.substr(0, i), text.substr(i + 1)};
        }
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string backslashes_to_slashes(std::string_view text)
{
    std::string converted{text};
    auto const end = std::min(converted.find_first_of("?#"), converted.size());
    std::replace(converted.begin(), converted.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
    return converted;
}

Components split_components(std::string_view after_scheme)
{
    Components parts;
    auto rest = after_scheme.substr(std::min(after_scheme.find_first_not_of('/'), after_scheme.size()));

    if (auto const hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (auto const question = rest.find('?'); question != std::string_view::npos) {
        parts.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    auto const slash = std::min(rest.find('/'), rest.size());
    auto authority = rest.substr(0, slash);
    parts.path = rest.substr(slash);

    if (auto const at = authority.rfind('@'); at != std::string_view::npos) {
        auto const userinfo = authority.substr(0, at);
        auto const colon = userinfo.find(':');
        parts.username = userinfo.substr(0, colon);
        if (colon != std::string_view::npos) {
            parts.password = userinfo.substr(colon + 1);
        }
        authority.remove_prefix(at + 1);
    }
    parts.host_and_port = authority;
    return parts;
}

HostAndPort split_host_and_port(std::string_view authority)
{
    auto const search_from = authority.starts_with('[') ? std::min(authority.find(']'), authority.size()) : 0;
    auto const colon = authority.find(':', search_from);
    if (colon == std::string_view::npos) {
        return HostAndPort{authority, std::nullopt};
    }
    return HostAndPort{authority.substr(0, colon), authority.substr(colon + 1)};
}

std::string decode_dot_segments(std::string_view path)
{
    std::string decoded;
    decoded.reserve(path.size());
    std::size_t begin = 0;
    while (begin <= path.size()) {
        auto const end = std::min(path.find('/', begin), path.size());
        auto const segment = path.substr(begin, end - begin);
        if (is_single_dot(segment)) {
            decoded.append(".");
        } else if (is_double_dot(segment)) {
            decoded.append("..");
        } else {
            decoded.append(segment);
        }
        if (end < path.size()) {
            decoded.push_back('/');
        }
        begin = end + 1;
    }
    return decoded;
}

std::string ascii_lowercase(std::string_view text)
{
    std::string lower{text};
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

std::size_t userinfo_end(std::string_view text)
{
    auto const separator = text.find("://");
    if (separator == std::string_view::npos) {
        return std::string_view::npos;
    }
    auto const authority_begin = separator + 3;
    auto const authority_end = text.find_first_of("/\\?#", authority_begin);
    auto const authority = text.substr(authority_begin, authority_end - authority_begin);
    auto const at = authority.rfind('@');
    return at == std::string_view::npos ? at : authority_begin + at;
}

} // namespace corvantile::url::detail
