/*
 * Judges a request by the text of its Host, Origin and Content-Type headers alone, without
 * allocating or keeping state. The origin check sorts by scheme, the host check needs both the
 * name and the port to match, and the content-type check looks only at what precedes the
 * parameters. The three do not depend on each other, so they can run in any order. Text that
 * cannot be parsed gets the refusing answer, WebPage or false.
 */
#include "apps/desktop/browser_server/access_policy.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace corvantile::desktop::browser {

namespace {

auto constexpr ExtensionSchemes = std::array{std::string_view{"chrome-extension"}, std::string_view{"moz-extension"},
                                             std::string_view{"safari-web-extension"}};
auto constexpr LoopbackNames = std::array{std::string_view{"127.0.0.1"}, std::string_view{"localhost"}};
auto constexpr DefaultHttpPort = std::uint16_t{80};

char ascii_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept
{
    // The four-iterator form also compares lengths, so a mere prefix such as "local" does not
    // equal "localhost".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) noexcept
{
    // The size test must come first: with a shorter text the subtraction would wrap, substr would
    // throw, and noexcept would end the program.
    return text.size() >= suffix.size() && equals_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view trimmed(std::string_view text) noexcept
{
    auto const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

OriginKind classify_origin(std::optional<std::string_view> origin) noexcept
{
    if (!origin) {
        return OriginKind::Absent;
    }
    auto const separator = origin->find("://");
    // The opaque origin "null" has no "://" and ends here.
    if (separator == std::string_view::npos) {
        return OriginKind::WebPage;
    }
    auto const scheme = origin->substr(0, separator);
    auto const is_extension = std::any_of(ExtensionSchemes.begin(), ExtensionSchemes.end(),
                                          [scheme](auto known) { return equals_ignoring_case(scheme, known); });
    return is_extension ? OriginKind::Extension : OriginKind::WebPage;
}

bool is_allowed_host(std::optional<std::string_view> host, std::uint16_t bound_port) noexcept
{
    if (!host) {
        return false;
    }
    auto name = *host;
    auto port = DefaultHttpPort;
    // Splits at the last colon: "localhost:8080" gives "localhost" and "8080". A bare "[::1]"
    // leaves "1]" as its port and is refused below.
    if (auto const colon = host->rfind(':'); colon != std::string_view::npos) {
        name = host->substr(0, colon);
        auto const digits = host->substr(colon + 1);
        auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // Parsing must consume every character: "80x" stops early, "70000" overflows 16 bits, and
        // an empty port as in "localhost:" has no digits.
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
            return false;
        }
    }
    return port == bound_port && std::any_of(LoopbackNames.begin(), LoopbackNames.end(),
                                             [name](auto known) { return equals_ignoring_case(name, known); });
}

bool is_json_content_type(std::string_view content_type) noexcept
{
    // Without a semicolon find yields npos and substr keeps the whole text. "Application/JSON ;
    // charset=utf-8" becomes "Application/JSON".
    auto const essence = trimmed(content_type.substr(0, content_type.find(';')));
    auto const slash = essence.find('/');
    if (slash == std::string_view::npos || !equals_ignoring_case(essence.substr(0, slash), "application")) {
        return false;
    }
    auto const subtype = essence.substr(slash + 1);
    // "+json" itself has 5 characters, so a longer subtype has a name before the suffix: "a+json"
    // passes, "+json" does not.
    return equals_ignoring_case(subtype, "json") || (subtype.size() > 5 && ends_with_ignoring_case(subtype, "+json"));
}

} // namespace corvantile::desktop::browser
