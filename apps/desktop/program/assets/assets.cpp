/*
 * Finds the embedded file that answers a request path and unpacks it into memory. load_asset runs
 * find_asset, then decompress, and response_headers builds the headers from its result. An unknown
 * path falls back to the index page, so the lookup fails only when the table has no "/index.html".
 */
#include "apps/desktop/program/assets/assets.hpp"

#include <boost/throw_exception.hpp>
#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace corvantile::desktop::host::assets {
namespace {

auto constexpr IndexPath = std::string_view{"/index.html"};

EmbeddedAsset const* find_exact(AssetTable table, std::string_view path)
{
    // The search needs the table sorted by path. It gives the first entry not below `path`, which
    // may be a different one, so equality is checked as well.
    auto const found = std::ranges::lower_bound(table, path, {}, &EmbeddedAsset::path);
    return found != table.end() && found->path == path ? &*found : nullptr;
}

// The path alone, without query or fragment, and "/" for an empty one.
std::string_view path_of(std::string_view request_path)
{
    auto const path = request_path.substr(0, request_path.find_first_of("?#"));
    return path.empty() ? std::string_view{"/"} : path;
}

} // namespace

void throw_exception_from_error(AssetError const& error, boost::source_location const& location)
{
    boost::throw_exception(std::runtime_error(error.message), location);
}

EmbeddedAsset const* find_asset(AssetTable table, std::string_view request_path)
{
    auto path = std::string{path_of(request_path)};
    // Table paths begin with a slash, so "docs" becomes "/docs". front() is valid because path_of
    // never returns an empty path.
    if (path.front() != '/') {
        path.insert(0, 1, '/');
    }
    if (path == "/") {
        return find_exact(table, IndexPath);
    }
    if (auto const* exact = find_exact(table, path)) {
        return exact;
    }
    // "/docs/" names the folder "/docs" as "/docs" does.
    auto const folder = std::string_view{path}.substr(0, path.find_last_not_of('/') + 1);
    // For "/docs/?x=1" the exact lookup tries "/docs/", then this one "/docs.html" and the next
    // "/docs/index.html". The order matters when both pages exist.
    if (auto const* page = find_exact(table, std::string{folder} + ".html")) {
        return page;
    }
    if (auto const* folder_index = find_exact(table, std::string{folder} + std::string{IndexPath})) {
        return folder_index;
    }
    // A missing script or image also gets the index page here, not an error.
    return find_exact(table, IndexPath);
}

boost::system::result<std::string, AssetError> decompress(EmbeddedAsset const& entry)
{
    auto body = std::string(entry.size, '\0');
    // Passes the buffer's capacity in and brings the number of bytes written out.
    auto decoded_size = body.size();
    // The buffer holds exactly `size` bytes: a stream that would write more fails instead of growing it.
    auto const outcome = BrotliDecoderDecompress(entry.compressed.size(), entry.compressed.data(), &decoded_size,
                                                 reinterpret_cast<std::uint8_t*>(body.data()));
    // A stream that ends early can still decode successfully, so the length is compared too.
    if (outcome != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.size) {
        return AssetError{fmt::format("The embedded file {} is damaged", entry.path)};
    }
    return {boost::system::in_place_value, std::move(body)};
}

AssetResult load_asset(AssetTable table, std::string_view request_path)
{
    auto const* entry = find_asset(table, request_path);
    if (entry == nullptr) {
        return AssetError{fmt::format("No embedded file answers {}", request_path)};
    }
    auto body = decompress(*entry);
    if (!body) {
        return body.error();
    }
    return Asset{.path = entry->path, .mime_type = entry->mime_type, .body = std::move(*body)};
}

ResponseHeaders response_headers(Asset const& asset)
{
    return {{{"Content-Security-Policy", ContentSecurityPolicy}, {"Content-Type", asset.mime_type}}};
}

} // namespace corvantile::desktop::host::assets
