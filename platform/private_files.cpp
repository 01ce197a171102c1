/*
 * Makes folders and files with owner-only modes and takes group and other rights from existing
 * ones. The create functions give the mode to the call that makes the entry, so it never exists
 * with wider rights first. Each change by restrict_to_owner() comes back as a ModeChange, and
 * describe() joins these into text.
 */
#include "platform/private_files.hpp"

#include "platform/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace corvantile::platform {

namespace {

auto constexpr GroupAndOthers = mode_t{077};

} // namespace

std::error_code create_private_folder(std::filesystem::path const& folder)
{
    auto error = std::error_code{};
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) {
            return error;
        }
    }
    // EEXIST counts as success, so a repeated call changes nothing.
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        return {errno, std::generic_category()};
    }
    return {};
}

std::error_code create_private_file(std::filesystem::path const& file)
{
    auto const descriptor = FileDescriptor{::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR)};
    if (!descriptor.valid()) {
        return {errno, std::generic_category()};
    }
    return {};
}

std::optional<ModeChange> restrict_to_owner(std::filesystem::path const& path)
{
    struct stat status
    {};
    // lstat() looks at the link itself, whereas chmod() would follow it.
    if (::lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode) || (status.st_mode & GroupAndOthers) == 0) {
        return std::nullopt;
    }
    // Mode 02755 is reported as "2755" and becomes 0700: the set-group-ID bit goes too.
    auto const mode = status.st_mode & 07777;
    if (::chmod(path.c_str(), mode & S_IRWXU) != 0) {
        return std::nullopt;
    }
    auto octal = std::array<char, 8>{};
    std::snprintf(octal.data(), octal.size(), "%04o", static_cast<unsigned>(mode));
    return ModeChange{path, octal.data()};
}

std::string describe(std::vector<ModeChange> const& changes)
{
    auto text = std::string{};
    for (auto const& change : changes) {
        if (!text.empty()) {
            text += ", ";
        }
        text += change.path.string() + " (was " + change.old_mode + ")";
    }
    return text;
}

} // namespace corvantile::platform
