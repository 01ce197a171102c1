/*
 * Turns the status and headers of a segment's answer into one of three verdicts: a usable body, a
 * changed file or an error. Refusals, 416 and other statuses outside 2xx are settled first; then
 * check_partial() judges 206 and check_whole() the other 2xx answers. Sizes are compared only
 * where known_size() gives one, and a total is passed on only for an open-ended segment.
 */
#include "core/engine/segment_answer.hpp"

#include "core/engine/range_headers.hpp"
#include "core/engine/request_auth.hpp"
#include "core/http/headers.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace corvantile::engine {

namespace {

auto constexpr PartialContent = 206U;
auto constexpr RangeNotSatisfiable = 416U;

std::optional<std::uint64_t> known_size(SegmentAsk const& ask) noexcept
{
    return ask.download_size && *ask.download_size > 0 ? ask.download_size : std::nullopt;
}

std::string size_changed(std::uint64_t now, std::uint64_t recorded)
{
    return fmt::format("the file is now {} bytes instead of {}", now, recorded);
}

SegmentAnswer check_partial(SegmentAsk const& ask, http::Headers const& headers)
{
    auto const range = content_range(headers);
    // A missing or malformed range is refused like a wrong start, since nothing then shows where
    // the body's bytes belong.
    if (!range || range->first != ask.offset) {
        return types::CoreError{types::CoreError::Server{
            PartialContent,
            fmt::format("Failed to download segment {}: the answer does not start at byte {}", ask.index, ask.offset)}};
    }
    auto const size = known_size(ask);
    if (range->total && size && *range->total != *size) {
        return ResourceChanged{PartialContent, size_changed(*range->total, *size), false};
    }
    auto answer = UsableAnswer{};
    // For bytes 100 to 199, an answer of 100-149 ends at 149 and one of 100-999 is cut to 199.
    answer.last_byte = ask.last ? std::min(range->last, *ask.last) : range->last;
    if (ask.open_end) {
        if (range->total) {
            answer.total = range->total;
            answer.total_source = TotalSource::ContentRange;
        } else if (auto const length = content_length(headers)) {
            // The length counts only this body, so the bytes before it are added: 1500 from offset
            // 500 makes 2000.
            answer.total = *length + ask.offset;
            answer.total_source = TotalSource::ContentLength;
        }
    }
    return answer;
}

SegmentAnswer check_whole(SegmentAsk const& ask, unsigned status, http::Headers const& headers)
{
    auto const code = static_cast<std::uint16_t>(status);
    auto const size = known_size(ask);
    if (ask.ranged()) {
        // With a size of 1000, a last byte of 999 covers the file and 499 does not. A last byte
        // without a known size cannot be shown to cover it and is turned down.
        auto const covers_file = !ask.last || (size && *ask.last == *size - 1);
        if (ask.offset != 0 || ask.segment_start != 0 || !covers_file) {
            return ResourceChanged{code, "the server ignores byte ranges", true};
        }
    }
    auto const length = content_length(headers);
    if (length && size && *length != *size) {
        return ResourceChanged{code, size_changed(*length, *size), false};
    }
    auto answer = UsableAnswer{};
    if (ask.last) {
        answer.last_byte = ask.last;
        answer.excess_means_change = true;
    } else if (length && *length > 0) {
        // The offset is 0 here, as the ranged case above returned for any other. A length of 1000
        // ends at 999; a length of 0 is left out because subtracting 1 would wrap.
        answer.last_byte = ask.offset + *length - 1;
    }
    if (ask.open_end) {
        if (auto const total = content_range_total(headers)) {
            answer.total = total;
            answer.total_source = TotalSource::ContentRange;
        } else if (length) {
            answer.total = *length + ask.offset;
            answer.total_source = TotalSource::ContentLength;
        }
    }
    return answer;
}

} // namespace

SegmentAnswer
check_segment_answer(SegmentAsk const& ask, unsigned status, http::Headers const& headers, std::string_view final_url)
{
    auto const code = static_cast<std::uint16_t>(status);
    if (status == 401 || status == 403) {
        return types::CoreError{
            types::CoreError::AuthRequired{url_host(final_url).value_or("unknown"), std::string{final_url}, code}};
    }
    // A 416 without a readable total, or with one that fits the plan, falls through to the Server
    // error below.
    if (status == RangeNotSatisfiable) {
        if (auto const total = content_range_total(headers)) {
            // If 1000 bytes are held and "bytes=1000-" is refused with total 1000, nothing is left
            // to fetch.
            if (ask.open_end && ask.offset > 0 && *total == ask.offset) {
                auto answer = UsableAnswer{};
                answer.total = total;
                answer.total_source = TotalSource::ContentRange;
                answer.already_complete = true;
                return answer;
            }
            auto const size = known_size(ask);
            if ((size && *total != *size) || (ask.open_end && *total < ask.offset)) {
                return ResourceChanged{code, fmt::format("the file is now {} bytes", *total), false};
            }
        }
    }
    if (status < 200 || status > 299) {
        return types::CoreError{
            types::CoreError::Server{code, fmt::format("Failed to download segment {}", ask.index)}};
    }
    return status == PartialContent ? check_partial(ask, headers) : check_whole(ask, status, headers);
}

} // namespace corvantile::engine
