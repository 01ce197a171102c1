#pragma once

// The build-time side of the embedded interface: reads a folder and writes the C++ source of its asset table
// (asset_table.hpp), for cv-embed-assets.
//
// RULES
//   Every regular file below the folder is embedded, at any depth, compressed with Brotli at its best quality.
//   The source lists the entries sorted by path and names nothing of the build machine (no absolute path, no
//   time), so the same folder always gives the same text.
//   The target is replaced atomically (a temporary file beside it, then a rename) and left untouched, time stamp
//   included, when its text would not change, so an unchanged interface compiles nothing again.
//
// Thread safety: functions of a single-threaded program.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::desktop::host::assets {

struct SourceFile
{
    std::string path; // "/assets/app.js"
    std::string bytes;
};

// The folder's files, sorted by path. Throws std::runtime_error when the folder cannot be read or holds none.
[[nodiscard]] std::vector<SourceFile> read_folder(std::filesystem::path const& folder);

// Brotli at quality 11 and the largest standard window.
[[nodiscard]] std::string compress(std::string_view bytes);

// The source text defining `AssetTable <table_name>()`.
[[nodiscard]] std::string render_table(std::vector<SourceFile> const& files, std::string_view table_name);

// Whether `name` can name the table's function: a C++ identifier.
[[nodiscard]] bool is_table_name(std::string_view name);

// Writes `content` to `target` unless it holds exactly that already; true when it wrote. Throws on failure,
// leaving `target` as it was.
bool replace_if_changed(std::filesystem::path const& target, std::string_view content);

} // namespace corvantile::desktop::host::assets
