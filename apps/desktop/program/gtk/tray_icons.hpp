#pragma once

// TrayIcons: the program's tray icons, as Ayatana application indicators (StatusNotifierItem with a dbusmenu menu
// on the session bus; without a StatusNotifierWatcher the library falls back to an XEmbed icon).
//
// RULES
//   An icon lives as long as the process; a reloaded page finds it by id and gives it a new menu, while its image
//   and tooltip stay. The image bytes are written into a folder of this process's own (mode 0700) that the
//   indicator names as its theme path; remove_files() takes it away when the program ends. The tooltip becomes the
//   indicator's title. A menu reads in the direction the page gives: the GtkMenu (which the fallback icon shows)
//   and the menu exported over dbusmenu (its TextDirection) alike. A click opens the menu, as every indicator host
//   does; a secondary activation (a middle click) calls `activated` with the icon's id. The indicator offers no hook
//   for that, so the program watches its own incoming D-Bus calls for SecondaryActivate on the icon's object; the
//   fallback icon's middle click is caught on the GtkStatusIcon itself (TrayIndicator in the source).
//
// Thread safety: main thread only, except the bus filter, which only hands the activation to the main thread.

#include "apps/desktop/program/gtk/native_menus.hpp"
#include "apps/desktop/program/operations/host_services.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace corvantile::desktop::gtk {

class TrayIcons
{
public:
    // `handlers` must outlive the icons.
    TrayIcons(MenuHandlers const& handlers, std::function<void(std::string const& id)> activated);
    TrayIcons(TrayIcons const&) = delete;
    TrayIcons& operator=(TrayIcons const&) = delete;
    TrayIcons(TrayIcons&&) = delete;
    TrayIcons& operator=(TrayIcons&&) = delete;
    ~TrayIcons() = default; // lives as long as the process

    [[nodiscard]] bool exists(std::string const& id) const;
    host::ServiceResult create(host::TrayIconSpec const& tray);
    host::ServiceResult
    set_menu(std::string const& id, std::vector<host::MenuEntry> const& menu, host::MenuDirection direction);
    void remove_files();

private:
    static GDBusMessage* on_bus_message(GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer self);
    host::ServiceResult write_icon(std::string const& file_name, std::string const& base64_png);
    void watch_bus();

    MenuHandlers const& handlers_;
    std::function<void(std::string const& id)> activated_;
    std::map<std::string, GObject*> icons_; // by id; the indicators are never released
    std::optional<std::filesystem::path> folder_;
    bool watching_ = false;
    std::mutex paths_mutex_;
    std::map<std::string, std::string, std::less<>> ids_by_path_; // guarded by paths_mutex_
};

} // namespace corvantile::desktop::gtk
