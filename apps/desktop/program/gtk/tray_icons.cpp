#include "apps/desktop/program/gtk/tray_icons.hpp"

#include "apps/desktop/program/gtk/main_thread.hpp"
#include "core/log/log.hpp"
#include "platform/glib_ptr.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/server.h>

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <functional>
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

// Gives the indicator `menu` and tells the hosts that show it over dbusmenu in which direction it reads; without
// that they take the process's locale.
void set_indicator_menu(AppIndicator* indicator, GtkWidget* menu, host::MenuDirection direction)
{
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    auto* server = static_cast<DbusmenuServer*>(nullptr);
    g_object_get(indicator, "dbus-menu-server", &server, nullptr);
    if (server != nullptr) {
        dbusmenu_server_set_text_direction(server, direction == host::MenuDirection::RightToLeft
                                                       ? DBUSMENU_TEXT_DIRECTION_RTL
                                                       : DBUSMENU_TEXT_DIRECTION_LTR);
        g_object_unref(server);
    }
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

// The indicator this program makes: the library's own, except that its fallback icon answers a middle click.
//
// Without a StatusNotifierWatcher the library shows a GtkStatusIcon and handles its button releases itself, asking
// the icon for a widget's allocation (libayatana-appindicator 0.5.92): a GtkStatusIcon is no widget, so GTK logs
// an assertion and the middle click does nothing. The subclass takes that handler off the icon the library makes
// and puts its own in its place, which calls the activation as SecondaryActivate does on the bus.
struct TrayIndicator
{
    AppIndicator parent;
};

struct TrayIndicatorClass
{
    AppIndicatorClass parent;
};

auto constexpr ActivationKey = "corvantile-tray-activation";
using Activation = std::function<void()>;

GtkStatusIcon* (*library_fallback)(AppIndicator*) = nullptr;

gboolean on_fallback_release(GtkStatusIcon* /*icon*/, GdkEventButton* event, gpointer indicator)
{
    if (event->button != 2) {
        return FALSE;
    }
    if (auto const* activation =
            static_cast<Activation const*>(g_object_get_data(G_OBJECT(indicator), ActivationKey))) {
        (*activation)();
    }
    return TRUE;
}

GtkStatusIcon* fallback_with_middle_click(AppIndicator* indicator)
{
    auto* icon = library_fallback(indicator);
    if (icon == nullptr) {
        return icon;
    }
    auto const release = g_signal_lookup("button-release-event", GTK_TYPE_STATUS_ICON);
    g_signal_handlers_disconnect_matched(icon, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                         release, 0, nullptr, nullptr, indicator);
    g_signal_connect(icon, "button-release-event", G_CALLBACK(on_fallback_release), indicator);
    return icon;
}

void tray_indicator_class_init(gpointer klass, gpointer /*data*/)
{
    auto* indicator_class = static_cast<AppIndicatorClass*>(klass);
    library_fallback = indicator_class->fallback;
    indicator_class->fallback = fallback_with_middle_click;
}

GType tray_indicator_type()
{
    static GType const type = g_type_register_static_simple(APP_INDICATOR_TYPE, "CorvantileTrayIndicator",
                                                            sizeof(TrayIndicatorClass), tray_indicator_class_init,
                                                            sizeof(TrayIndicator), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

// app_indicator_new_with_path() for the subclass; `activation` is called on a middle click of the fallback icon.
AppIndicator* new_indicator(std::string const& id,
                            std::string const& icon_name,
                            std::filesystem::path const& theme_path,
                            Activation activation)
{
    auto* indicator = static_cast<AppIndicator*>(g_object_new(tray_indicator_type(), "id", id.c_str(), "category",
                                                              "ApplicationStatus", "icon-name", icon_name.c_str(),
                                                              "icon-theme-path", theme_path.c_str(), nullptr));
    g_object_set_data_full(G_OBJECT(indicator), ActivationKey, new Activation{std::move(activation)},
                           [](gpointer data) { delete static_cast<Activation*>(data); });
    return indicator;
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
    auto* indicator = new_indicator(tray.id, icon_name, *folder_, [this, id = tray.id] { activated_(id); });
    app_indicator_set_icon_full(indicator, icon_name.c_str(), tray.tooltip.c_str());
    app_indicator_set_title(indicator, tray.tooltip.c_str());
    auto const direction = tray.direction.value_or(host::MenuDirection::LeftToRight);
    set_indicator_menu(indicator, build_tray_menu(tray.menu, handlers_, direction), direction);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    icons_.emplace(tray.id, G_OBJECT(indicator));
    return {};
}

host::ServiceResult
TrayIcons::set_menu(std::string const& id, std::vector<host::MenuEntry> const& menu, host::MenuDirection direction)
{
    auto const icon = icons_.find(id);
    if (icon == icons_.end()) {
        return CommandError{fmt::format("No tray icon {}", id)};
    }
    set_indicator_menu(indicator_of(icon->second), build_tray_menu(menu, handlers_, direction), direction);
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
