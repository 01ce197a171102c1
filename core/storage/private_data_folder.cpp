/*
 * Creates the data folder and its database file with owner-only access, then narrows whatever
 * already existed and logs the changes as one line. A separate name test recognizes the database
 * and key files by prefix.
 */
#include "core/storage/private_data_folder.hpp"

#include "core/log/log.hpp"
#include "core/storage/key_store.hpp"
#include "core/storage/persistence.hpp"
#include "platform/private_files.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace corvantile::storage {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::storage"};

} // namespace

types::Result<void> prepare_private_data_folder(std::filesystem::path const& data_folder)
{
    if (auto const error = platform::create_private_folder(data_folder)) {
        return types::CoreError::io(error);
    }
    // The folder comes first because the file is created inside it, and an error from either step
    // returns before any mode is narrowed.
    auto const database = data_folder / DatabaseFileName;
    if (auto const error = platform::create_private_file(database)) {
        return types::CoreError::io(error);
    }
    auto changes = std::vector<platform::ModeChange>{};
    auto const sibling = [&database](char const* suffix) { return std::filesystem::path{database.string() + suffix}; };
    // Journal files left by an earlier run keep the mode they had, so they are narrowed along with
    // the database.
    for (auto const& path : {data_folder, database, sibling("-journal"), sibling("-wal"), sibling("-shm")}) {
        if (auto change = platform::restrict_to_owner(path)) {
            changes.push_back(std::move(*change));
        }
    }
    if (!changes.empty()) {
        CV_LOG_INFO(LogTarget, "Made readable by this user only: {}", platform::describe(changes));
    }
    return {};
}

bool is_private_data_file_name(std::string_view name)
{
    auto const begins_with = [name](std::string_view prefix) {
        return name.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), name.begin(), [](char expected, char found) {
                   // Just the name found is folded, and just A to Z, so the prefixes must be lower
                   // case: "Downloads.DB-wal" matches "downloads.db", while "downloads.d" is too
                   // short to match.
                   return expected == (found >= 'A' && found <= 'Z' ? static_cast<char>(found - 'A' + 'a') : found);
               });
    };
    return std::ranges::any_of(std::array{DatabaseFileName, KeyFileName}, begins_with);
}

} // namespace corvantile::storage
