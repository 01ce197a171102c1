/*
 * Decides whether a link may be opened with the system and words the refusal. opener_allows tests
 * the length, the scheme, the first two characters after it and, for web addresses, whether the
 * whole target parses as a URL. check_opener_target runs that test and picks one of two error
 * texts.
 */
#include "apps/desktop/host/operations/opener_rule.hpp"

#include "core/url/url.hpp"

#include <fmt/format.h>

#include <array>

namespace corvantile::desktop::host {

namespace {

// ASCII only and independent of the locale: bytes of a multi-byte UTF-8 character do not count.
bool is_word_character(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_line_break(char c) noexcept
{
    return c == '\n' || c == '\r';
}

} // namespace

bool opener_allows(std::string_view target)
{
    if (target.size() > MaxOpenerTargetBytes) {
        return false;
    }
    struct Scheme
    {
        std::string_view prefix;
        bool is_web;
    };
    auto constexpr Schemes = std::array<Scheme, 4>{{
        {"mailto:", false},
        {"tel:", false},
        {"http://", true},
        {"https://", true},
    }};
    for (auto const& scheme : Schemes) {
        if (!target.starts_with(scheme.prefix)) {
            continue;
        }
        // "tel:12" leaves "12" and passes; "tel:1" is too short, and "tel:+49" fails because '+'
        // is no word character.
        auto const rest = target.substr(scheme.prefix.size());
        // A word character and one more character; more word characters count as that one.
        if (rest.size() < 2 || !is_word_character(rest[0]) || is_line_break(rest[1])) {
            return false;
        }
        return !scheme.is_web || url::Url::parse(target).has_value();
    }
    return false;
}

CommandResult<void> check_opener_target(std::string_view target)
{
    if (opener_allows(target)) {
        return {};
    }
    // An overlong target is reported by its size, so its text never ends up in the message.
    if (target.size() > MaxOpenerTargetBytes) {
        return CommandError{fmt::format("Opening a link of {} bytes is not allowed: links longer than {} bytes are "
                                        "not opened with the system",
                                        target.size(), MaxOpenerTargetBytes)};
    }
    return CommandError{fmt::format(
        "Opening {} is not allowed: only http(s) addresses, mailto: and tel: links are opened with the system",
        target)};
}

} // namespace corvantile::desktop::host
