#include "apps/desktop/program/gtk/tray_icons.hpp"

#include "apps/desktop/program/gtk/main_thread.hpp"
#include "core/log/log.hpp"
#include "platform/glib_ptr.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <memory>
#include <string_view>
#include <system_error>

namespace corvantile::desktop::gtk {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};
auto constexpr ItemInterface = std::string_view{"org.kde.StatusNotifierItem"};
auto constexpr PngSignature = std::string_view{"\x89PNG\r\n\x1a\n", 8};

// The indicator's name for `id` in object paths and file names: every character but a letter, a digit or '_'
// becomes '_' (the library's own rule for its object path).
std::string clean_id(std::string_view id)
{
    auto clean = std::string{id};
    for (auto& c : clean) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            c = '_';
        }
    }
    return clean;
}

std::string item_path(std::string_view id)
{
    return fmt::format("/org/ayatana/NotificationItem/{}", clean_id(id));
}

AppIndicator* indicator_of(GObject* icon)
{
    return APP_INDICATOR(icon);
}

// Puts the icons' (new) folder on the default icon theme's search path before an indicator names it as its theme
// path.
//
// Without a StatusNotifierWatcher the indicator falls back to a GtkStatusIcon, and whenever it updates that icon it
// looks for its theme path in this search path, to append it when missing. Its loop (libayatana-appindicator
// 0.5.92) goes on past the list's end for as long as it reads null pointers: when the path is missing it reads
// beyond the list's block up to the first word that is not zero, which ordinary heap supplies at once and
// AddressSanitizer's clean heap only at the end of the mapping, where the program dies. With the folder on the path
// the loop stops at it, inside the list; the search path is what the library would have made of it.
void add_to_icon_search_path(std::filesystem::path const& folder)
{
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), folder.c_str());
}

} // namespace

TrayIcons::TrayIcons(MenuHandlers const& handlers, std::function<void(std::string const& id)> activated)
    : handlers_(handlers)
    , activated_(std::move(activated))
{}

bool TrayIcons::exists(std::string const& id) const
{
    return icons_.contains(id);
}

host::ServiceResult TrayIcons::create(host::TrayIconSpec const& tray)
{
    if (exists(tray.id)) {
        return CommandError{fmt::format("A tray icon {} exists already", tray.id)};
    }
    auto const icon_name = clean_id(tray.id);
    if (auto written = write_icon(icon_name + ".png", tray.icon_png_base64); !written) {
        return written;
    }
    watch_bus();
    {
        std::lock_guard lock(paths_mutex_);
        ids_by_path_[item_path(tray.id)] = tray.id;
    }
    auto* indicator = app_indicator_new_with_path(tray.id.c_str(), icon_name.c_str(),
                                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder_->c_str());
    app_indicator_set_icon_full(indicator, icon_name.c_str(), tray.tooltip.c_str());
    app_indicator_set_title(indicator, tray.tooltip.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(build_tray_menu(tray.menu, handlers_)));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    icons_.emplace(tray.id, G_OBJECT(indicator));
    return {};
}

host::ServiceResult TrayIcons::set_menu(std::string const& id, std::vector<host::MenuEntry> const& menu)
{
    auto const icon = icons_.find(id);
    if (icon == icons_.end()) {
        return CommandError{fmt::format("No tray icon {}", id)};
    }
    app_indicator_set_menu(indicator_of(icon->second), GTK_MENU(build_tray_menu(menu, handlers_)));
    return {};
}

void TrayIcons::remove_files()
{
    if (!folder_) {
        return;
    }
    auto failed = std::error_code{};
    std::filesystem::remove_all(*folder_, failed);
    if (failed) {
        CV_LOG_WARN(LogTarget, "Failed to remove the tray icon folder {}: {}", folder_->string(), failed.message());
    }
}

host::ServiceResult TrayIcons::write_icon(std::string const& file_name, std::string const& base64_png)
{
    auto length = gsize{0};
    auto const bytes = platform::GlibMemory<guchar>{g_base64_decode(base64_png.c_str(), &length)};
    if (std::string_view{reinterpret_cast<char const*>(bytes.get()), length}.substr(0, PngSignature.size()) !=
        PngSignature) {
        return CommandError{"The tray icon is not a PNG image"};
    }
    if (!folder_) {
        auto pattern = (std::filesystem::path{g_get_user_runtime_dir()} / "corvantile-tray-XXXXXX").string();
        if (g_mkdtemp_full(pattern.data(), 0700) == nullptr) {
            return CommandError{fmt::format("Failed to make a folder for the tray icon: {}",
                                            std::error_code{errno, std::generic_category()}.message())};
        }
        folder_ = pattern;
        add_to_icon_search_path(*folder_);
    }
    auto* error = static_cast<GError*>(nullptr);
    auto const path = (*folder_ / file_name).string();
    if (g_file_set_contents(path.c_str(), reinterpret_cast<char const*>(bytes.get()), static_cast<gssize>(length),
                            &error) == FALSE) {
        auto const failure = platform::GlibError{error};
        return CommandError{fmt::format("Failed to write the tray icon: {}", failure->message)};
    }
    return {};
}

void TrayIcons::watch_bus()
{
    if (std::exchange(watching_, true)) {
        return;
    }
    auto* error = static_cast<GError*>(nullptr);
    // The shared session connection: the one the indicator exports its item on.
    auto const bus = platform::GlibObject<GDBusConnection>{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)};
    if (bus == nullptr) {
        auto const failure = platform::GlibError{error};
        CV_LOG_WARN(LogTarget, "No session bus for the tray icon: {}", failure->message);
        return;
    }
    g_dbus_connection_add_filter(bus.get(), on_bus_message, this, nullptr); // GLib keeps the shared connection
}

GDBusMessage*
TrayIcons::on_bus_message(GDBusConnection* /*bus*/, GDBusMessage* message, gboolean incoming, gpointer self)
{
    if (incoming == FALSE || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        return message;
    }
    auto const* interface = g_dbus_message_get_interface(message);
    auto const* member = g_dbus_message_get_member(message);
    auto const* path = g_dbus_message_get_path(message);
    if (interface == nullptr || member == nullptr || path == nullptr || interface != ItemInterface) {
        return message;
    }
    auto const call = std::string_view{member};
    if (call != "SecondaryActivate" && call != "XAyatanaSecondaryActivate") {
        return message;
    }
    auto& icons = *static_cast<TrayIcons*>(self);
    auto id = std::string{};
    {
        std::lock_guard lock(icons.paths_mutex_);
        auto const found = icons.ids_by_path_.find(std::string_view{path});
        if (found == icons.ids_by_path_.end()) {
            return message;
        }
        id = found->second;
    }
    run_on_main_thread([&icons, id = std::move(id)] { icons.activated_(id); }, G_PRIORITY_DEFAULT);
    return message;
}

} // namespace corvantile::desktop::gtk
