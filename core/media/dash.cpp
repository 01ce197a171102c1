/*
 * Reads DASH manifests in two steps: list_dash_variants offers the available qualities, and
 * resolve_dash turns the chosen one into URLs to download. Both fetch and parse through the same
 * calls and pass the first error back to the caller. The variant's url links the steps, since its
 * form decides whether the second one fetches a manifest again.
 */
#include "core/media/dash.hpp"

#include "core/media/dash_segments.hpp"
#include "core/media/mpd_parser.hpp"
#include "core/media/variants.hpp"

#include <optional>
#include <string_view>
#include <utility>

namespace corvantile::media {
namespace {

// The view borrows from the given string, which must outlive it; here the representation does.
std::optional<std::string_view> view_of(std::optional<std::string> const& text) noexcept
{
    return text ? std::optional<std::string_view>{*text} : std::nullopt;
}

types::Result<types::MediaVariant>
variant_of(DashRepresentation const& representation, std::string const& link, std::string const& base)
{
    auto variant = types::MediaVariant{};
    if (representation.base) {
        auto url = resolve_dash_url(base, *representation.base);
        if (!url) {
            return url.error();
        }
        variant.url = std::move(*url);
    } else {
        // Without a base of its own the variant keeps the manifest link, which resolve_dash can
        // fetch again.
        variant.url = link;
    }
    variant.label = dash_variant_label(representation.height, view_of(representation.mime_type),
                                       representation.bandwidth, view_of(representation.id));
    variant.width = representation.width;
    variant.height = representation.height;
    variant.bandwidth = representation.bandwidth;
    variant.codecs = representation.codecs;
    // A missing MIME type gives false, because the check for a value comes before the dereference.
    variant.audio_only = representation.mime_type && representation.mime_type->starts_with("audio");
    return variant;
}

bool names_manifest(std::string_view url) noexcept
{
    // Matches "a.mpd" and "a.mpd?x=1", but not "a.mp4".
    return url.ends_with(".mpd") || url.find(".mpd?") != std::string_view::npos;
}

} // namespace

boost::asio::awaitable<types::Result<FetchedText>>
fetch_mpd(http::Client client, std::string url, http::HeaderList headers)
{
    co_return co_await fetch_manifest_text(std::move(client), std::move(url), std::move(headers),
                                           "Failed to fetch MPD: ");
}

boost::asio::awaitable<types::Result<std::vector<types::MediaVariant>>>
list_dash_variants(http::Client client, std::string link, http::HeaderList headers)
{
    // The link is copied rather than moved because the loop below still needs it for the variants.
    auto const fetched = co_await fetch_mpd(std::move(client), link, std::move(headers));
    if (!fetched) {
        co_return fetched.error();
    }
    auto const manifest = parse_mpd(fetched->text);
    if (!manifest) {
        co_return manifest.error();
    }
    auto variants = std::vector<types::MediaVariant>{};
    for (auto const& set : manifest->adaptation_sets) {
        for (auto const& representation : set.representations) {
            // Two URLs go in: link is stored as given, while final_url, the address that answered
            // after redirects, is the base for relative ones.
            auto variant = variant_of(representation, link, fetched->final_url);
            if (!variant) {
                // One base that cannot be resolved fails the whole listing, and the variants
                // gathered so far are dropped.
                co_return variant.error();
            }
            variants.push_back(std::move(*variant));
        }
    }
    sort_dash_variants(variants);
    co_return variants;
}

boost::asio::awaitable<types::Result<std::vector<std::string>>>
resolve_dash(http::Client client, types::MediaVariant variant, http::HeaderList headers)
{
    if (!names_manifest(variant.url)) {
        co_return std::vector<std::string>{variant.url};
    }
    // The url is copied because variant is needed whole below to pick its Representation.
    auto const fetched = co_await fetch_mpd(std::move(client), variant.url, std::move(headers));
    if (!fetched) {
        co_return fetched.error();
    }
    auto const manifest = parse_mpd(fetched->text);
    if (!manifest) {
        co_return manifest.error();
    }
    // Segment addresses are built against the URL that answered this second fetch, which may
    // differ from the one seen while listing.
    co_return dash_segment_urls(*manifest, variant, fetched->final_url);
}

} // namespace corvantile::media
