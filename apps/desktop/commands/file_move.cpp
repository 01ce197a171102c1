/*
 * Moves a file without replacing a different one at the target, trying the rename first and
 * copying only when that fails. move_file looks at the target, calls the given rename, and falls
 * back to a copy followed by a delete. The rename and the copy can both still report file_exists,
 * because the look beforehand reserves nothing.
 */
#include "apps/desktop/commands/file_move.hpp"

#include <fmt/format.h>

namespace corvantile::desktop {

namespace {

namespace fs = std::filesystem;

bool something_at(fs::path const& path)
{
    // symlink_status does not follow links, so a dangling link at the target also counts as
    // something there.
    auto error = std::error_code{};
    return fs::exists(fs::symlink_status(path, error)) && !error;
}

bool same_file(fs::path const& a, fs::path const& b)
{
    auto error = std::error_code{};
    return fs::equivalent(a, b, error) && !error;
}

CommandError different_file(fs::path const& target)
{
    return CommandError{fmt::format("A different file already exists: {}", target.string())};
}

CommandError move_failed(std::error_code const& error)
{
    return CommandError{fmt::format("Failed to move file: {}", error.message())};
}

} // namespace

CommandResult<void> move_file(fs::path const& source, fs::path const& target, RenameFile const& rename)
{
    if (something_at(target)) {
        if (same_file(source, target)) {
            return {};
        }
        return different_file(target);
    }
    auto const renamed = rename(source, target);
    if (!renamed) {
        return {};
    }
    if (renamed == std::errc::file_exists) {
        return different_file(target); // it appeared since the look above
    }
    auto error = std::error_code{};
    fs::copy_file(source, target, fs::copy_options::none, error);
    if (error) {
        // file_exists means this copy did not create the target, so it must stay.
        if (error != std::errc::file_exists) {
            auto ignored = std::error_code{};
            fs::remove(target, ignored);
        }
        return move_failed(error);
    }
    fs::remove(source, error);
    if (error) {
        return move_failed(error);
    }
    return {};
}

} // namespace corvantile::desktop
