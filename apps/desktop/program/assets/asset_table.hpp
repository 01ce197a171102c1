#pragma once

// The interface's files as the program carries them: a table generated at build time by cv-embed-assets
// (embed_assets_main.cpp) from one folder, each file Brotli-compressed.
//
// MODEL
//   One entry per file of the folder, found by its path below the folder written as a URL path
//   ("/index.html", "/assets/index-1a2b.js"). Entries are sorted by path (byte order), so a lookup is a binary
//   search. `size` is the file's length before compression: decompression fills one buffer of exactly that size.
//   A generated table is reached through the function the build names for it, declared in the generated header
//   "embedded/<name>.hpp" (cv_add_embedded_assets in this folder's CMakeLists.txt).
//
// Thread safety: tables are constant data, readable from any thread.

#include <cstddef>
#include <span>
#include <string_view>

namespace corvantile::desktop::host::assets {

struct EmbeddedAsset
{
    std::string_view path;
    std::string_view mime_type;
    std::span<unsigned char const> compressed; // a Brotli stream
    std::size_t size = 0;                      // the file's length before compression
};

using AssetTable = std::span<EmbeddedAsset const>;

} // namespace corvantile::desktop::host::assets
