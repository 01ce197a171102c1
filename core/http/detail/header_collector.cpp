/*
 * Sorts raw header lines by their first characters and gathers the fields of one response block. A
 * status line empties what earlier lines left, and a folded line extends the last stored field, so
 * lines must arrive in order.
 */
#include "core/http/detail/header_collector.hpp"

#include "core/http/headers.hpp"

namespace corvantile::http::detail {

namespace {

auto constexpr Blanks = std::string_view{" \t\r\n"};

std::string_view trim(std::string_view text) noexcept
{
    auto const first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // For " a b\r\n" first is 1 and the last non-blank is 3, so the length is 3 - 1 + 1 = 3,
    // giving "a b".
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

} // namespace

HeaderCollector::Line HeaderCollector::add(std::string_view raw)
{
    if (raw.starts_with("HTTP/")) {
        clear();
        return Line::StatusLine;
    }
    if (raw.empty() || raw.front() == '\r' || raw.front() == '\n') {
        return Line::End;
    }
    auto const line = trim(raw);
    // Tests raw because trimming has already removed the leading blank that marks a fold.
    if (raw.front() == ' ' || raw.front() == '\t') {
        if (fields_.empty() || line.empty()) {
            return Line::Ignored;
        }
        auto& value = fields_.back().second;
        value.append(value.empty() ? "" : " ").append(line);
        return Line::Field;
    }
    auto const colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return Line::Ignored;
    }
    auto name = std::string{trim(line.substr(0, colon))};
    auto value = std::string{trim(line.substr(colon + 1))};
    if (!location_ && header_name_equals(name, "Location")) {
        location_ = value;
    }
    fields_.emplace_back(std::move(name), std::move(value));
    return Line::Field;
}

void HeaderCollector::clear() noexcept
{
    fields_.clear();
    location_.reset();
}

// Also forgets the Location, so location() has to be read before this call.
HeaderList HeaderCollector::take_fields() noexcept
{
    auto fields = std::move(fields_);
    clear();
    return fields;
}

} // namespace corvantile::http::detail
