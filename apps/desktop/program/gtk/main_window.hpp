#pragma once

// MainWindow: the program's one window, "main", and the web view in it that shows the embedded interface.
//
// RULES
//   The view loads only the interface's own origin (corvantile://app/), served from the embedded files with the
//   content-security policy. A link the user follows or a window.open() from a user gesture goes to `open_outside`
//   (the opener rule decides there); every other navigation away from the origin is ignored. Drops reach the
//   page. Only the clipboard-read permission is granted. WebKit's context menu shows on editable fields only.
//   A web process that dies is logged and the page loaded again. Local storage lives under
//   <data folder>/webview (mode 0700) and is never ephemeral. Where OpenGL renders in software the page is drawn
//   without compositing (software_rendering.hpp). The window is built hidden; show() maps it.
//
// Thread safety: main thread only.

#include "apps/desktop/program/gtk/app_configuration.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvantile::desktop::gtk {

struct MainWindowHooks
{
    std::function<bool()> close_requested; // the window manager asks to close; true: the close is refused
    std::function<void()> view_closed;     // the page or an automation session closed the view
    std::function<void(std::string)> open_outside;
};

class MainWindow
{
public:
    MainWindow(GtkApplication* application,
               AppConfiguration const& configuration,
               std::filesystem::path const& data_folder,
               bool automation,
               MainWindowHooks hooks);
    MainWindow(MainWindow const&) = delete;
    MainWindow& operator=(MainWindow const&) = delete;
    MainWindow(MainWindow&&) = delete;
    MainWindow& operator=(MainWindow&&) = delete;
    ~MainWindow() = default; // the widgets go with destroy(), or with the process

    [[nodiscard]] GtkWindow* window() const noexcept { return window_; }
    [[nodiscard]] WebKitWebView* view() const noexcept { return view_; }
    [[nodiscard]] bool alive() const noexcept { return window_ != nullptr; }

    void load_page();
    void show();
    void unminimize();
    void focus(std::optional<std::string> const& startup_id = std::nullopt);
    void hide();
    void request_attention();
    // As the title bar's close button does: the close request goes through the close hook.
    void close();
    void minimize();
    void toggle_maximized();
    void toggle_fullscreen();
    // Runs one of WebKit's editing commands (WEBKIT_EDITING_COMMAND_COPY, ...) in the page.
    void edit(char const* command);
    void toggle_inspector();
    // Destroys the view first, so that WebKit writes what the page stored, then the window.
    void destroy();

private:
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_view_close(WebKitWebView* view, gpointer self);
    static gboolean
    on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
    static gboolean on_context_menu(WebKitWebView* view,
                                    WebKitContextMenu* menu,
                                    GdkEvent* event,
                                    WebKitHitTestResult* hit,
                                    gpointer self);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static WebKitWebView* on_automation_view(WebKitAutomationSession* session, gpointer self);
    static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);

    AppConfiguration const& configuration_;
    MainWindowHooks hooks_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

} // namespace corvantile::desktop::gtk
