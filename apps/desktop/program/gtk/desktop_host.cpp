/*
 * Turns calls from the shell, the browser server and the page into work on one window, the tray,
 * the menus and GLib's services. A request by window label goes through post() into a guarded list
 * that carry_out_pending() drains on the main thread, while request_window() goes straight to
 * carry_out(). Menu and tray callbacks come back through send() and emit(), which checks the
 * payload and queues it on the bridge. set_window() opens and closes these paths: until it is
 * given a window, emits and posts are refused.
 */
#include "apps/desktop/program/gtk/desktop_host.hpp"

#include "apps/desktop/program/gtk/file_dialogs.hpp"
#include "apps/desktop/program/gtk/main_thread.hpp"
#include "apps/desktop/program/operations/menu_events.hpp"
#include "core/log/log.hpp"
#include "platform/glib_ptr.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>

namespace corvantile::desktop::gtk {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};

// The launcher's count, as Unity's LauncherEntry signal carries it (docks and panels of several desktops read it).
void send_launcher_count(GtkApplication* application, std::optional<std::uint32_t> count)
{
    auto* bus = g_application_get_dbus_connection(G_APPLICATION(application));
    // Without a session bus connection there is nobody to tell, so the count is dropped and
    // set_badge() still reports success.
    if (bus == nullptr) {
        return;
    }
    auto const app_uri =
        fmt::format("application://{}.desktop", g_application_get_application_id(G_APPLICATION(application)));
    auto properties = GVariantBuilder{};
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // No count and a count of 0 look alike: both send 0 with the badge hidden, while 3 sends 3 and
    // shows it.
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.value_or(0) > 0));
    // g_variant_new takes over the builder's contents and the signal takes the floating result, so
    // neither is freed here. The null destination broadcasts to whoever listens.
    g_dbus_connection_emit_signal(bus, nullptr, "/com/corvantile/downloader/LauncherEntry",
                                  "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
}

} // namespace

// menu_handlers_ is declared before menu_bar_ and trays_ because both are built from it; keep that
// order in the class. The callbacks capture this, so the object must stay where it was built for
// as long as they can be called.
DesktopHost::DesktopHost(GtkApplication* application, ViewBridge& bridge, ProgramControl control)
    : application_(application)
    , bridge_(bridge)
    , control_(std::move(control))
    , menu_handlers_{[this](std::string const& id) { send(host::MenuActionEvent, host::menu_action_payload(id)); },
                     [this](host::StandardRole role) { run_role(role); }}
    , menu_bar_(application, menu_handlers_)
    , trays_(menu_handlers_,
             [this](std::string const& id) { send(host::TrayClickEvent, host::tray_click_payload(id)); })
{}

void DesktopHost::remove_tray_files()
{
    trays_.remove_files();
}

// For callers with nobody to hand an error to, such as a menu click: a failed emit ends as a
// warning in the log.
void DesktopHost::send(std::string_view event, std::string payload_json)
{
    if (auto const sent = emit(event, std::move(payload_json)); !sent) {
        CV_LOG_WARN(LogTarget, "Failed to send {} to the page: {}", event, sent.error().message);
    }
}

void DesktopHost::run_role(host::StandardRole role)
{
    using enum host::StandardRole;
    if (role == Quit) {
        send(host::MenuActionEvent, host::menu_action_payload(host::QuitItemId));
        return;
    }
    if (window_ == nullptr) {
        return;
    }
    switch (role) {
    case Undo:
        window_->edit(WEBKIT_EDITING_COMMAND_UNDO);
        break;
    case Redo:
        window_->edit(WEBKIT_EDITING_COMMAND_REDO);
        break;
    case Cut:
        window_->edit(WEBKIT_EDITING_COMMAND_CUT);
        break;
    case Copy:
        window_->edit(WEBKIT_EDITING_COMMAND_COPY);
        break;
    case Paste:
        window_->edit(WEBKIT_EDITING_COMMAND_PASTE);
        break;
    case SelectAll:
        window_->edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
    case CloseWindow:
        window_->close();
        break;
    case Minimize:
        window_->minimize();
        break;
    case Maximize:
        window_->toggle_maximized();
        break;
    case Fullscreen:
        window_->toggle_fullscreen();
        break;
    case Services:
    case Hide:
    case HideOthers:
    case ShowAll:
    case Quit:
        break; // never built on Linux; Quit is above
    }
}

void DesktopHost::set_window(MainWindow* window)
{
    // The pointer belongs to the main thread; the atomic flag next to it is what emit(), post()
    // and window_labels() read from other threads.
    window_ = window;
    window_open_ = window != nullptr;
}

std::shared_ptr<host::CommandSink> DesktopHost::commands() const
{
    // The caller gets its own shared reference, so a sink in use stays alive even if
    // bind_commands() replaces it meanwhile.
    std::lock_guard lock(commands_mutex_);
    return commands_;
}

host::EmitResult DesktopHost::emit(std::string_view name, std::string payload_json)
{
    if (!window_open_) {
        return host::EmitError{"The window is closed"};
    }
    // accept() only parses for validity. Checking here gives the caller the error, where bad text
    // would otherwise go on towards the page.
    if (!nlohmann::json::accept(payload_json)) {
        return host::EmitError{fmt::format("The payload of {} is not JSON", name)};
    }
    bridge_.delivery().push_event(host::EventDelivery{std::string{name}, std::move(payload_json)});
    return {};
}

void DesktopHost::bind_commands(std::shared_ptr<host::CommandSink> sink)
{
    std::lock_guard lock(commands_mutex_);
    commands_ = std::move(sink);
}

std::vector<std::string> DesktopHost::window_labels() const
{
    if (!window_open_) {
        return {};
    }
    return {std::string{host::MainWindowLabel}};
}

host::WindowResult DesktopHost::post(std::string_view label, host::WindowRequest request)
{
    if (label != host::MainWindowLabel || !window_open_) {
        return host::WindowError{fmt::format("Window {} not found", label)};
    }
    auto first = false;
    {
        std::lock_guard lock(requests_mutex_);
        // Only the request that finds the list empty schedules a turn. Show, Focus, Show posted in
        // a row make one task, since the second and third find entries waiting;
        // carry_out_pending() then runs Show and Focus.
        first = requests_.empty();
        requests_.push_back(request);
    }
    if (first) {
        // Queued after the lock is released, at default priority rather than the helper's idle
        // one, so redraws do not hold window requests back.
        run_on_main_thread([this] { carry_out_pending(); }, G_PRIORITY_DEFAULT);
    }
    return {};
}

void DesktopHost::carry_out_pending()
{
    auto requests = std::vector<host::WindowRequest>{};
    {
        // Taking the whole list empties it, so a request posted from now on schedules a turn of
        // its own, and no lock is held while GTK runs.
        std::lock_guard lock(requests_mutex_);
        requests.swap(requests_);
    }
    auto done = std::vector<host::WindowRequest>{};
    for (auto const request : requests) {
        if (std::find(done.begin(), done.end(), request) == done.end()) {
            carry_out(request);
            done.push_back(request);
        }
    }
}

void DesktopHost::carry_out(host::WindowRequest request)
{
    if (window_ == nullptr) {
        return;
    }
    switch (request) {
    case host::WindowRequest::Show:
        window_->show();
        break;
    case host::WindowRequest::Unminimize:
        window_->unminimize();
        break;
    case host::WindowRequest::Focus:
        window_->focus();
        break;
    case host::WindowRequest::RequestAttention:
        window_->request_attention();
        break;
    }
}

host::WindowResult DesktopHost::show(std::string_view label)
{
    return post(label, host::WindowRequest::Show);
}

host::WindowResult DesktopHost::unminimize(std::string_view label)
{
    return post(label, host::WindowRequest::Unminimize);
}

host::WindowResult DesktopHost::set_focus(std::string_view label)
{
    return post(label, host::WindowRequest::Focus);
}

host::WindowResult DesktopHost::request_attention(std::string_view label)
{
    return post(label, host::WindowRequest::RequestAttention);
}

host::ServiceResult DesktopHost::request_window(host::WindowRequest request)
{
    // Already on the main thread, so it acts at once, skipping the list; success is reported even
    // without a window.
    carry_out(request);
    return {};
}

host::ServiceResult DesktopHost::hide_window()
{
    if (window_ != nullptr) {
        window_->hide();
    }
    return {};
}

host::ServiceResult DesktopHost::intercept_close()
{
    // Sets a flag and nothing else; no method of this class clears it again.
    close_intercepted_ = true;
    return {};
}

host::ServiceResult DesktopHost::set_badge(std::optional<std::uint32_t> count)
{
    send_launcher_count(application_, count);
    return {};
}

void DesktopHost::choose_to_open(host::OpenDialogOptions options, host::PickedPathsFn reply)
{
    gtk::choose_to_open(window_ == nullptr ? nullptr : window_->window(), options, std::move(reply));
}

void DesktopHost::choose_to_save(host::SaveDialogOptions options, host::PickedPathsFn reply)
{
    gtk::choose_to_save(window_ == nullptr ? nullptr : window_->window(), options, std::move(reply));
}

host::ServiceResult DesktopHost::send_notification(std::string title, std::string body)
{
    auto const notification = platform::GlibObject<GNotification>{g_notification_new(title.c_str())};
    if (!body.empty()) {
        g_notification_set_body(notification.get(), body.c_str());
    }
    // With a null id a later notification does not replace this one, and the program cannot
    // withdraw it.
    g_application_send_notification(G_APPLICATION(application_), nullptr, notification.get());
    return {};
}

host::ServiceResult DesktopHost::write_clipboard(std::string text)
{
    // The length is given in bytes, as GTK expects, and GTK keeps its own copy of the text.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
    return {};
}

host::ServiceResult DesktopHost::open_with_system(std::string target)
{
    auto* error = static_cast<GError*>(nullptr);
    // GLib fills error only on failure. The wrapper then owns it, and the message is copied into
    // the result before the wrapper lets it go.
    if (g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error) == FALSE) {
        auto const failure = platform::GlibError{error};
        return CommandError{std::string{failure->message}};
    }
    return {};
}

bool DesktopHost::tray_exists(std::string const& id)
{
    return trays_.exists(id);
}

host::ServiceResult DesktopHost::create_tray(host::TrayIconSpec tray)
{
    return trays_.create(tray);
}

host::ServiceResult
DesktopHost::set_tray_menu(std::string const& id, std::vector<host::MenuEntry> menu, host::MenuDirection direction)
{
    return trays_.set_menu(id, menu, direction);
}

host::ServiceResult DesktopHost::set_app_menu(std::vector<host::MenuEntry> submenus)
{
    menu_bar_.set(submenus);
    return {};
}

void DesktopHost::exit_process(int code)
{
    control_.exit(code);
}

host::ServiceResult DesktopHost::restart_process()
{
    control_.restart();
    return {};
}

host::ServiceResult DesktopHost::toggle_devtools()
{
    if (window_ != nullptr) {
        window_->toggle_inspector();
    }
    return {};
}

} // namespace corvantile::desktop::gtk
