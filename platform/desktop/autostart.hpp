#pragma once

#include "platform/known_folders.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace corvantile::platform {

// The XDG autostart entry that starts the program when the user logs in.
//
// RULES
//   The entry is <config home>/autostart/<identifier>.desktop ($XDG_CONFIG_HOME when set and absolute, else
//   ~/.config). It starts the installed program by its absolute path with AutostartOption, the start option that
//   only this entry uses, and is written whole or not at all (platform/atomic_file.hpp); turning it off removes it.

// The option the entry starts the program with: the program starts in the tray, without a window.
inline constexpr char AutostartOption[] = "--autostart";

struct AutostartEntry
{
    std::string identifier;        // names the file and the icon (com.corvantile.downloader)
    std::string name;              // Name=
    std::filesystem::path program; // absolute
};

// Where the entry lives; nullopt without a usable config home or home folder.
[[nodiscard]] std::optional<std::filesystem::path> autostart_file(KnownFolderEnvironment const& environment,
                                                                  std::string const& identifier);

// The entry's text: Type, Name, Exec (the program quoted as the Desktop Entry Specification asks, then
// AutostartOption), Icon, Terminal=false and X-GNOME-Autostart-enabled=true.
[[nodiscard]] std::string autostart_entry_text(AutostartEntry const& entry);

// Writes the entry to `file` (creating its folder) when `enabled`, else removes it (no error when it is absent).
[[nodiscard]] std::error_code
set_autostart(std::filesystem::path const& file, AutostartEntry const& entry, bool enabled);

} // namespace corvantile::platform
