/*
 * Works out the user's downloads, documents and application data folders from a snapshot of the
 * environment. The first two look for their key in the desktop's user-dirs file and fall back to a
 * fixed name under the home folder; the data folder comes from the environment values alone. The
 * overloads without a parameter take a fresh snapshot on each call, while the others depend only
 * on what they are given and, for downloads and documents, on that file. No folder is created or
 * checked for existence here.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace corvantile::platform {
namespace {

auto constexpr DownloadDirKey = std::string_view{"XDG_DOWNLOAD_DIR"};
auto constexpr DocumentsDirKey = std::string_view{"XDG_DOCUMENTS_DIR"};
auto constexpr HomeVariable = std::string_view{"$HOME"};

std::optional<std::string> non_empty(char const* value)
{
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string{value};
}

std::optional<std::string> home_from_password_database()
{
    // sysconf answers -1 when the system sets no limit, hence the fixed size instead. If the entry
    // does not fit the buffer, getpwuid_r fails and the home folder stays unknown.
    auto buffer_size = sysconf(_SC_GETPW_R_SIZE_MAX);
    auto buffer = std::vector<char>(buffer_size > 0 ? static_cast<std::size_t>(buffer_size) : 16384U);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    // The entry's texts live in `buffer`, so the folder must be copied out before this function
    // returns.
    return non_empty(found->pw_dir);
}

std::string_view trim_leading_blanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

// The value of a `key` line (XDG_DOWNLOAD_DIR=...): a double-quoted text in which a backslash escapes the next
// character. nullopt for any other line.
std::optional<std::string> user_dir_value(std::string_view line, std::string_view key)
{
    line = trim_leading_blanks(line);
    if (!line.starts_with(key)) {
        return std::nullopt;
    }
    line = trim_leading_blanks(line.substr(key.size()));
    // Requiring "=" next rejects longer names that merely begin with the key: XDG_DOWNLOAD_DIRS
    // leaves "S" here.
    if (!line.starts_with('=')) {
        return std::nullopt;
    }
    line = trim_leading_blanks(line.substr(1));
    if (!line.starts_with('"')) {
        return std::nullopt;
    }
    line.remove_prefix(1);

    auto value = std::string{};
    for (auto i = std::size_t{0}; i < line.size(); ++i) {
        if (line[i] == '"') {
            return value;
        }
        // The escaped character is added as it stands, so \" becomes a quotation mark in the value
        // instead of ending it.
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
        }
        value += line[i];
    }
    return std::nullopt; // no closing quotation mark
}

// "$HOME/..." relative to the home folder, or an absolute path; the file format allows nothing else.
std::optional<std::filesystem::path> resolve_user_dir(std::string value, std::optional<std::string> const& home)
{
    // Stops at one character so that "/" stays the root; "$HOME/" becomes "$HOME" and names the
    // home folder itself.
    while (value.size() > 1 && value.back() == '/') {
        value.pop_back();
    }
    if (value.starts_with(HomeVariable)) {
        auto const rest = std::string_view{value}.substr(HomeVariable.size());
        // The variable must end the value or be followed by a slash: "$HOMEWORK/a" leaves "WORK/a"
        // and is refused.
        if (!home || (!rest.empty() && rest.front() != '/')) {
            return std::nullopt;
        }
        auto folder = std::filesystem::path{*home};
        // Drops the slash, since appending an absolute path would replace the home folder:
        // "$HOME/Downloads" leaves "/Downloads", and "Downloads" is appended.
        if (rest.size() > 1) {
            folder /= rest.substr(1);
        }
        return folder;
    }
    if (value.starts_with('/')) {
        return std::filesystem::path{value};
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> user_dirs_file(KnownFolderEnvironment const& environment)
{
    // A relative or empty XDG_CONFIG_HOME is ignored, and .config in the home folder is used
    // instead.
    if (environment.xdg_config_home && std::filesystem::path{*environment.xdg_config_home}.is_absolute()) {
        return std::filesystem::path{*environment.xdg_config_home} / "user-dirs.dirs";
    }
    if (environment.home && !environment.home->empty()) {
        return std::filesystem::path{*environment.home} / ".config" / "user-dirs.dirs";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> xdg_user_dir(KnownFolderEnvironment const& environment, std::string_view key)
{
    auto const file_path = user_dirs_file(environment);
    if (!file_path) {
        return std::nullopt;
    }
    auto file = std::ifstream{*file_path};
    auto result = std::optional<std::filesystem::path>{};
    // A file that cannot be opened yields no lines, so the result stays empty and the caller uses
    // its fallback. An unusable line leaves an earlier result in place.
    for (auto line = std::string{}; std::getline(file, line);) {
        if (auto value = user_dir_value(line, key)) {
            // Like every reader of this file, the last usable line wins.
            if (auto folder = resolve_user_dir(std::move(*value), environment.home)) {
                result = std::move(folder);
            }
        }
    }
    return result;
}

// The folder the user-dirs file names under `key`, else `fallback` in the home folder.
std::optional<std::filesystem::path>
user_folder(KnownFolderEnvironment const& environment, std::string_view key, std::string_view fallback)
{
    if (auto folder = xdg_user_dir(environment, key)) {
        return folder;
    }
    if (environment.home && !environment.home->empty()) {
        return std::filesystem::path{*environment.home} / fallback;
    }
    return std::nullopt;
}

} // namespace

KnownFolderEnvironment current_known_folder_environment()
{
    auto environment = KnownFolderEnvironment{};
    environment.home = non_empty(std::getenv("HOME"));
    // An unset and an empty HOME both lead to the password database.
    if (!environment.home) {
        environment.home = home_from_password_database();
    }
    if (auto const* config_home = std::getenv("XDG_CONFIG_HOME"); config_home != nullptr) {
        environment.xdg_config_home = std::string{config_home};
    }
    if (auto const* data_home = std::getenv("XDG_DATA_HOME"); data_home != nullptr) {
        environment.xdg_data_home = std::string{data_home};
    }
    return environment;
}

std::optional<std::filesystem::path> downloads_folder(KnownFolderEnvironment const& environment)
{
    return user_folder(environment, DownloadDirKey, "Downloads");
}

std::optional<std::filesystem::path> downloads_folder()
{
    return downloads_folder(current_known_folder_environment());
}

std::optional<std::filesystem::path> documents_folder(KnownFolderEnvironment const& environment)
{
    return user_folder(environment, DocumentsDirKey, "Documents");
}

std::optional<std::filesystem::path> app_data_folder(KnownFolderEnvironment const& environment)
{
    // An empty value is not an absolute path either, so it also leads to the home folder.
    if (environment.xdg_data_home && std::filesystem::path{*environment.xdg_data_home}.is_absolute()) {
        return std::filesystem::path{*environment.xdg_data_home} / ApplicationIdentifier;
    }
    if (environment.home && !environment.home->empty()) {
        return std::filesystem::path{*environment.home} / ".local" / "share" / ApplicationIdentifier;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> app_data_folder()
{
    return app_data_folder(current_known_folder_environment());
}

} // namespace corvantile::platform
