#pragma once

// Serving the embedded interface: which file answers a request of the `corvantile://app/` scheme, its bytes and
// the headers of the response.
//
// RULES
//   A request's path names the file at that path; else the path with ".html" added; else the path followed by
//   "/index.html"; else "/index.html" itself, so every route of the single-page interface yields the page. The
//   root path is "/index.html"; a query or fragment is ignored.
//   Every response carries ContentSecurityPolicy and the file's MIME type as its content type.
//   A file that does not decompress to exactly its recorded size is an error, never a partial body.
//
// Thread safety: free functions over constant tables; callable from any thread.

#include "apps/desktop/program/assets/asset_table.hpp"

#include <boost/system/result.hpp>

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace corvantile::desktop::host::assets {

// The interface ships no inline script; styles may be inline (components set them); images may be data or blob
// addresses (previews); nothing is framed, embedded or rebased.
inline auto constexpr ContentSecurityPolicy =
    std::string_view{"default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                     "img-src 'self' data: blob:; frame-src 'none'; object-src 'none'; base-uri 'none'"};

struct AssetError
{
    std::string message;
};

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(AssetError const& error, boost::source_location const& location);

struct Asset
{
    std::string_view path; // the table's path of the file served
    std::string_view mime_type;
    std::string body; // decompressed
};

using AssetResult = boost::system::result<Asset, AssetError>;
using ResponseHeaders = std::array<std::pair<std::string_view, std::string_view>, 2>;

// The entry that answers `request_path` (see RULES), or null when not even "/index.html" is in the table.
[[nodiscard]] EmbeddedAsset const* find_asset(AssetTable table, std::string_view request_path);

// The entry's bytes, decompressed.
[[nodiscard]] boost::system::result<std::string, AssetError> decompress(EmbeddedAsset const& entry);

// find_asset, then decompress.
[[nodiscard]] AssetResult load_asset(AssetTable table, std::string_view request_path);

// The headers of the response that serves `asset`; they view ContentSecurityPolicy and the asset's MIME type.
[[nodiscard]] ResponseHeaders response_headers(Asset const& asset);

} // namespace corvantile::desktop::host::assets
