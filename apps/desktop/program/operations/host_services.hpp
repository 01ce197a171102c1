#pragma once

// What the host operations ask of the desktop program around the page.
//
// MODEL
//   One method per kind of request. The synchronous ones answer at once: nothing, or the host's error text. The
//   file dialogs answer later through their reply callback, exactly once and from any thread, with the chosen
//   paths (none when the user cancelled); they never block the caller. The GTK program implements this interface;
//   tests use a fake.
//
// Thread safety: the operation table calls every method on the program's main thread.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/host/windows.hpp"
#include "apps/desktop/program/operations/menu_entries.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::desktop::host {

struct OpenDialogOptions
{
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    bool directory = false; // choose a folder instead of files
    bool multiple = false;

    friend bool operator==(OpenDialogOptions const&, OpenDialogOptions const&) = default;
};

struct SaveDialogOptions
{
    std::optional<std::string> title;
    std::optional<std::string> default_path;

    friend bool operator==(SaveDialogOptions const&, SaveDialogOptions const&) = default;
};

// A tray icon as the page asks for it.
struct TrayIconSpec
{
    std::string id;
    std::string icon_png_base64;
    std::string tooltip;
    std::vector<MenuEntry> menu;
    std::optional<MenuDirection> direction; // none: left to right

    friend bool operator==(TrayIconSpec const&, TrayIconSpec const&) = default;
};

using ServiceResult = CommandResult<void>;
// The chosen paths, empty when the user cancelled; the save dialog gives at most one.
using PickedPathsFn = std::function<void(CommandResult<std::vector<std::filesystem::path>>)>;

class HostServices
{
public:
    HostServices() = default;
    HostServices(HostServices const&) = delete;
    HostServices& operator=(HostServices const&) = delete;
    HostServices(HostServices&&) = delete;
    HostServices& operator=(HostServices&&) = delete;
    virtual ~HostServices() = default;

    // The requests of the main window; windows.hpp defines those the shell also makes.
    virtual ServiceResult request_window(WindowRequest request) = 0;
    virtual ServiceResult hide_window() = 0;
    // From now on a close request hides the window and tells the page instead of quitting.
    virtual ServiceResult intercept_close() = 0;
    // The count on the program's launcher entry; nullopt or 0 removes it.
    virtual ServiceResult set_badge(std::optional<std::uint32_t> count) = 0;
    virtual void choose_to_open(OpenDialogOptions options, PickedPathsFn reply) = 0;
    virtual void choose_to_save(SaveDialogOptions options, PickedPathsFn reply) = 0;
    virtual ServiceResult send_notification(std::string title, std::string body) = 0;
    virtual ServiceResult write_clipboard(std::string text) = 0;
    // Hands a target the opener rule (opener_rule.hpp) allowed to the desktop's default application.
    virtual ServiceResult open_with_system(std::string target) = 0;
    // Ends the program with `code` once the reply has been delivered.
    // Tray icons live as long as the process; a reloaded page finds its icon by id.
    [[nodiscard]] virtual bool tray_exists(std::string const& id) = 0;
    virtual ServiceResult create_tray(TrayIconSpec tray) = 0;
    virtual ServiceResult
    set_tray_menu(std::string const& id, std::vector<MenuEntry> menu, MenuDirection direction) = 0;
    // Replaces the whole menu bar with these submenus (Submenu entries).
    virtual ServiceResult set_app_menu(std::vector<MenuEntry> submenus) = 0;
    virtual void exit_process(int code) = 0;
    virtual ServiceResult restart_process() = 0;
    virtual ServiceResult toggle_devtools() = 0;
};

} // namespace corvantile::desktop::host
