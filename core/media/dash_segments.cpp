/*
 * Turns one parsed DASH representation, or the first in a manifest that matches a chosen variant,
 * into the ordered URLs of its segments. dash_segment_urls picks the representation and hands it
 * to representation_segment_urls, which tries the template, then the segment list, then the base,
 * and moves on only when a source gives nothing. One UrlResolver, built from the base URL, serves
 * a whole representation. The first error ends the work and goes back to the caller in place of a
 * partial list.
 */
#include "core/media/dash_segments.hpp"

#include "core/media/unicode_text.hpp"
#include "core/url/url.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <utility>

namespace corvantile::media {
namespace {

using types::CoreError;

// Resolves against one base, parsed once: a template may give a hundred thousand URLs.
class UrlResolver
{
public:
    // A base that does not parse is kept as an error and not reported here, so absolute URLs still
    // come through when the base is broken.
    explicit UrlResolver(std::string_view base)
        : base_(url::Url::parse(base))
    {}

    [[nodiscard]] types::Result<std::string> resolve(std::string_view url) const
    {
        if (url.starts_with("http://") || url.starts_with("https://")) {
            return std::string{url};
        }
        if (!base_) {
            return CoreError{CoreError::InvalidOperation{fmt::format("Bad base URL: {}", base_.error().message)}};
        }
        auto const resolved = base_->resolve(url);
        if (!resolved) {
            return CoreError{
                CoreError::InvalidOperation{fmt::format("URL resolution failed: {}", resolved.error().message)}};
        }
        return resolved->href();
    }

private:
    url::UrlResult base_;
};

// The count as an unsigned 64-bit number: NaN and negative counts give 0, counts beyond the range the largest.
std::uint64_t saturating_count(double count) noexcept
{
    // The largest std::uint64_t has no exact double and would round up to 2^64, so the bound is
    // 2^64 itself. Converting a double of that size or more to std::uint64_t is undefined
    // behaviour.
    auto constexpr Limit = 18446744073709551616.0; // 2^64
    // Negated because NaN compares false with everything: it lands here together with zero and the
    // negative counts.
    if (!(count > 0.0)) {
        return 0;
    }
    if (count >= Limit) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(count);
}

// Rounds up so that a shorter last segment is counted: a duration of 96000 at timescale 48000 is 2
// s per segment, and a 9 s presentation gives ceil(4.5) = 5.
types::Result<std::uint64_t> template_segment_count(DashSegmentTemplate const& segment_template,
                                                    double presentation_seconds)
{
    if (!(presentation_seconds > 0.0) || segment_template.duration == 0) {
        return std::uint64_t{0};
    }
    auto const timescale = segment_template.timescale == 0 ? std::uint64_t{1} : segment_template.timescale;
    auto const segment_seconds = static_cast<double>(segment_template.duration) / static_cast<double>(timescale);
    // An infinite presentation duration saturates to the largest count, which the limit check
    // below refuses before the caller reserves memory for it.
    auto const count = saturating_count(std::ceil(presentation_seconds / segment_seconds));
    if (count > MaxTemplateSegments) {
        return CoreError{CoreError::InvalidOperation{
            fmt::format("DASH template would generate {} segments (limit {})", count, MaxTemplateSegments)}};
    }
    return count;
}

types::Result<std::vector<std::string>>
template_segment_urls(DashRepresentation const& representation, double presentation_seconds, UrlResolver const& base)
{
    auto const& segment_template = representation.segment_template;
    auto const id = representation.id ? std::string_view{*representation.id} : std::string_view{"1"};
    auto const bandwidth = representation.bandwidth.value_or(0);
    auto const count = template_segment_count(segment_template, presentation_seconds);
    if (!count) {
        return count.error();
    }

    auto urls = std::vector<std::string>{};
    // The extra place is for the initialization URL. The count has passed the limit check, so at
    // most 100001 places are reserved.
    urls.reserve(static_cast<std::size_t>(*count) + 1);
    auto const add = [&](std::string_view text, std::uint64_t number) -> types::Result<void> {
        auto resolved = base.resolve(expand_segment_template(text, number, id, bandwidth));
        if (!resolved) {
            return resolved.error();
        }
        urls.push_back(std::move(*resolved));
        return {};
    };
    if (segment_template.initialization) {
        if (auto const added = add(*segment_template.initialization, 0); !added) {
            return added.error();
        }
    }
    // Numbers run on from here: a start number of 5 with three segments gives 5, 6 and 7.
    auto const first = segment_template.start_number == 0 ? std::uint64_t{1} : segment_template.start_number;
    for (auto i = std::uint64_t{0}; i < *count; ++i) {
        if (auto const added = add(*segment_template.media, first + i); !added) {
            return added.error();
        }
    }
    return urls;
}

} // namespace

// With number 7 and id "v1", "$RepresentationID$/$Number$.m4s" becomes "v1/7.m4s"; the number is
// written without padding.
std::string expand_segment_template(std::string_view segment_template,
                                    std::uint64_t number,
                                    std::string_view id,
                                    std::uint64_t bandwidth)
{
    auto expanded = replace_all(segment_template, "$Number$", fmt::format("{}", number));
    expanded = replace_all(expanded, "$RepresentationID$", id);
    return replace_all(expanded, "$Bandwidth$", fmt::format("{}", bandwidth));
}

types::Result<std::string> resolve_dash_url(std::string_view base, std::string_view url)
{
    return UrlResolver{base}.resolve(url);
}

types::Result<std::vector<std::string>> representation_segment_urls(DashRepresentation const& representation,
                                                                    double presentation_seconds,
                                                                    std::string_view base)
{
    auto const resolver = UrlResolver{base};
    if (representation.segment_template.media) {
        auto urls = template_segment_urls(representation, presentation_seconds, resolver);
        // An error is returned as well, so a template over the limit does not fall back to the
        // segment list. Only an empty result goes on: no initialization text and a count of 0.
        if (!urls || !urls->empty()) {
            return urls;
        }
    }
    if (!representation.segment_list.empty()) {
        auto urls = std::vector<std::string>{};
        urls.reserve(representation.segment_list.size());
        for (auto const& entry : representation.segment_list) {
            auto resolved = resolver.resolve(entry);
            if (!resolved) {
                return resolved.error();
            }
            urls.push_back(std::move(*resolved));
        }
        return urls;
    }
    // The last resort treats the representation as one resource, so the result is a single URL.
    if (representation.base) {
        auto resolved = resolver.resolve(*representation.base);
        if (!resolved) {
            return resolved.error();
        }
        return std::vector<std::string>{std::move(*resolved)};
    }
    return std::vector<std::string>{};
}

types::Result<std::vector<std::string>>
dash_segment_urls(DashManifest const& manifest, types::MediaVariant const& variant, std::string_view base)
{
    for (auto const& set : manifest.adaptation_sets) {
        for (auto const& representation : set.representations) {
            if (representation.height != variant.height || representation.bandwidth != variant.bandwidth ||
                representation.codecs != variant.codecs) {
                continue;
            }
            auto urls = representation_segment_urls(representation, manifest.media_presentation_duration, base);
            // A match that addresses nothing lets the search go on to a later representation with
            // the same three values, while an error in a match ends it.
            if (!urls || !urls->empty()) {
                return urls;
            }
        }
    }
    return CoreError{CoreError::InvalidOperation{"Could not find matching DASH representation"}};
}

} // namespace corvantile::media
