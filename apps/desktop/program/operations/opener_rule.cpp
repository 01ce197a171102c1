/*
 * Decides by prefix and a short look at what follows whether a link may go to the system.
 * opener_allows holds the whole decision; check_opener_target turns a refusal into error text for
 * its caller, while open_followed_link logs it and otherwise calls `open`. Both take the reason's
 * wording from refusal_reason, which tells the two causes apart by length alone.
 */
#include "apps/desktop/program/operations/opener_rule.hpp"

#include "core/log/excerpt.hpp"
#include "core/log/log.hpp"
#include "core/url/url.hpp"

#include <fmt/format.h>

#include <array>
#include <string>
#include <utility>

namespace corvantile::desktop::host {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};

bool is_word_character(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_line_break(char c) noexcept
{
    return c == '\n' || c == '\r';
}

// Why the rule refuses `target`, in words that do not repeat it.
std::string refusal_reason(std::string_view target)
{
    if (target.size() > MaxOpenerTargetBytes) {
        return fmt::format("links longer than {} bytes are not opened with the system", MaxOpenerTargetBytes);
    }
    return "only http(s) addresses, mailto: and tel: links are opened with the system";
}

} // namespace

bool opener_allows(std::string_view target)
{
    // Comes before the URL parse, so the cost of that parse is bounded by the size limit.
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
        // The first matching prefix decides alone: "mailto:a" leaves one character and is refused,
        // "mailto:ab" passes.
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
    // A target over the limit is named by its size and not quoted, which keeps the error text
    // short.
    if (target.size() > MaxOpenerTargetBytes) {
        return CommandError{
            fmt::format("Opening a link of {} bytes is not allowed: {}", target.size(), refusal_reason(target))};
    }
    return CommandError{fmt::format("Opening {} is not allowed: {}", target, refusal_reason(target))};
}

void open_followed_link(std::string target, std::function<CommandResult<void>(std::string)> const& open)
{
    if (!opener_allows(target)) {
        CV_LOG_WARN(LogTarget, "Did not open {}: {}", log::excerpt(target), refusal_reason(target));
        return;
    }
    // Made before `target` is moved into `open`, since the failure message needs it afterwards.
    auto const shown = log::excerpt(target);
    if (auto const opened = open(std::move(target)); !opened) {
        CV_LOG_WARN(LogTarget, "Failed to open {}: {}", shown, opened.error().text);
    }
}

} // namespace corvantile::desktop::host
