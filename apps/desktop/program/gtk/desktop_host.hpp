#pragma once

// DesktopHost: the program's host: what the shell emits and binds (Host), the window requests of the shell and
// the browser server (AppWindows), and what the page's host operations ask (HostServices).
//
// MODEL
//   Events go to the view bridge's delivery without waiting; window requests from any thread are handed to the
//   main thread and answered at once. Requests that arrive before the main thread takes them are carried out
//   together, each kind once, in the order of their first arrival: they only set the window's state, so a
//   second "show" in a row changes nothing, and a burst of them costs the main loop one turn. Everything of
//   HostServices runs on the main thread, where the operation table calls it. Once the window is gone (the program is
//   ending), emits and window requests fail. Items chosen in the tray menu or the menu bar reach the page as
//   "menu-action", the tray icon's middle click as "tray-click" (menu_events.hpp); standard items act on the
//   window and its view here, except Quit, which the page hears as the item "quit" so that it can save its stores
//   before it asks to end.
//
// Thread safety: Host and AppWindows members may be called from any thread; HostServices members on the main
// thread.

#include "apps/desktop/host/host.hpp"
#include "apps/desktop/host/windows.hpp"
#include "apps/desktop/program/gtk/main_window.hpp"
#include "apps/desktop/program/gtk/native_menus.hpp"
#include "apps/desktop/program/gtk/tray_icons.hpp"
#include "apps/desktop/program/gtk/view_bridge.hpp"
#include "apps/desktop/program/operations/host_services.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corvantile::desktop::gtk {

struct ProgramControl
{
    std::function<void(int code)> exit;
    std::function<void()> restart;
};

class DesktopHost final : public host::Host, public host::AppWindows, public host::HostServices
{
public:
    DesktopHost(GtkApplication* application, ViewBridge& bridge, ProgramControl control);

    // Main thread: the window the requests go to, once it exists; nullptr when it is gone.
    void set_window(MainWindow* window);
    [[nodiscard]] bool close_intercepted() const noexcept { return close_intercepted_; }
    // Main thread, when the program ends: the tray icons' files go.
    void remove_tray_files();
    // The shell's command sink, or none before start-up and after the end.
    [[nodiscard]] std::shared_ptr<host::CommandSink> commands() const;

    host::EmitResult emit(std::string_view name, std::string payload_json) override;
    void bind_commands(std::shared_ptr<host::CommandSink> sink) override;

    [[nodiscard]] std::vector<std::string> window_labels() const override;
    host::WindowResult show(std::string_view label) override;
    host::WindowResult unminimize(std::string_view label) override;
    host::WindowResult set_focus(std::string_view label) override;
    host::WindowResult request_attention(std::string_view label) override;

    host::ServiceResult request_window(host::WindowRequest request) override;
    host::ServiceResult hide_window() override;
    host::ServiceResult intercept_close() override;
    host::ServiceResult set_badge(std::optional<std::uint32_t> count) override;
    void choose_to_open(host::OpenDialogOptions options, host::PickedPathsFn reply) override;
    void choose_to_save(host::SaveDialogOptions options, host::PickedPathsFn reply) override;
    host::ServiceResult send_notification(std::string title, std::string body) override;
    host::ServiceResult write_clipboard(std::string text) override;
    host::ServiceResult open_with_system(std::string target) override;
    [[nodiscard]] bool tray_exists(std::string const& id) override;
    host::ServiceResult create_tray(host::TrayIconSpec tray) override;
    host::ServiceResult
    set_tray_menu(std::string const& id, std::vector<host::MenuEntry> menu, host::MenuDirection direction) override;
    host::ServiceResult set_app_menu(std::vector<host::MenuEntry> submenus) override;
    void exit_process(int code) override;
    host::ServiceResult restart_process() override;
    host::ServiceResult toggle_devtools() override;

private:
    host::WindowResult post(std::string_view label, host::WindowRequest request);
    void carry_out_pending();
    void carry_out(host::WindowRequest request);
    void send(std::string_view event, std::string payload_json);
    void run_role(host::StandardRole role);

    GtkApplication* application_;
    ViewBridge& bridge_;
    ProgramControl control_;
    MainWindow* window_ = nullptr; // main thread
    std::atomic<bool> window_open_{false};
    bool close_intercepted_ = false; // main thread
    MenuHandlers menu_handlers_;
    MenuBar menu_bar_; // main thread
    TrayIcons trays_;  // main thread
    std::mutex requests_mutex_;
    std::vector<host::WindowRequest> requests_; // guarded by requests_mutex_
    mutable std::mutex commands_mutex_;
    std::shared_ptr<host::CommandSink> commands_; // guarded by commands_mutex_
};

} // namespace corvantile::desktop::gtk
