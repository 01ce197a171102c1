/*
 * Builds the GTK window with its one web view and turns window requests into GTK calls. The
 * constructor prepares the storage context, the settings and the signal handlers, and leaves the
 * window realized but unshown; load_page() and show() are separate steps. The static handlers get
 * the object back through self_of() and pass closes, and links that lead outside, to the hooks.
 * destroy() empties both pointers, after which the methods that check them do nothing.
 */
#include "apps/desktop/program/gtk/main_window.hpp"

#include "apps/desktop/program/gtk/page_scheme.hpp"
#include "apps/desktop/program/gtk/software_rendering.hpp"
#include "core/log/excerpt.hpp"
#include "core/log/log.hpp"
#include "platform/glib_ptr.hpp"
#include "platform/private_files.hpp"

#include <string_view>

namespace corvantile::desktop::gtk {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};

// The pointer is the this given to g_signal_connect, so the object must not move while handlers
// are connected.
MainWindow& self_of(gpointer self)
{
    return *static_cast<MainWindow*>(self);
}

platform::GlibObject<WebKitWebContext>
make_context(AppConfiguration const& configuration, std::filesystem::path const& data_folder, bool automation)
{
    // The page's storage holds the downloads list: the user's alone, like the data folder around it.
    if (auto const error = platform::create_private_folder(data_folder / "webview")) {
        CV_LOG_WARN(LogTarget, "Failed to create the web view's folder: {}", error.message());
    }
    if (auto const changed = platform::restrict_to_owner(data_folder / "webview")) {
        CV_LOG_INFO(LogTarget, "Made readable by this user only: {}", platform::describe({*changed}));
    }
    auto const webview_folder = (data_folder / "webview").string();
    auto const cache_folder = (data_folder / "webview" / "cache").string();
    auto const data = platform::GlibObject<WebKitWebsiteDataManager>{webkit_website_data_manager_new(
        "base-data-directory", webview_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr)};
    auto context = platform::GlibObject<WebKitWebContext>{webkit_web_context_new_with_website_data_manager(data.get())};
    // This model keeps WebKit's caches at their smallest, which suits a page served from the
    // program's own files.
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_page_scheme(context.get(), configuration);
    webkit_web_context_set_automation_allowed(context.get(), automation ? TRUE : FALSE);
    return context;
}

} // namespace

MainWindow::MainWindow(GtkApplication* application,
                       AppConfiguration const& configuration,
                       std::filesystem::path const& data_folder,
                       bool automation,
                       MainWindowHooks hooks)
    : configuration_(configuration)
    , hooks_(std::move(hooks))
{
    auto const& settings = configuration.window;
    window_ = GTK_WINDOW(gtk_application_window_new(application));
    gtk_window_set_title(window_, std::string{settings.title}.c_str());
    // The installed icon (packaging/linux) carries the application's identifier as its name, as the desktop entry
    // names it; the icon theme finds it in every size.
    gtk_window_set_icon_name(window_, std::string{configuration.identifier}.c_str());
    gtk_window_set_default_size(window_, settings.width, settings.height);
    auto geometry = GdkGeometry{};
    geometry.min_width = settings.min_width;
    geometry.min_height = settings.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);

    // The view keeps its own references to both.
    auto const context = make_context(configuration, data_folder, automation);
    auto const web_settings = platform::GlibObject<WebKitSettings>{webkit_settings_new()};
    webkit_settings_set_enable_developer_extras(web_settings.get(), configuration.devtools ? TRUE : FALSE);
    webkit_settings_set_javascript_can_access_clipboard(web_settings.get(), TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(web_settings.get(), FALSE);
    if (renders_in_software(gtk_widget_get_display(GTK_WIDGET(window_)))) {
        CV_LOG_INFO(LogTarget, "OpenGL renders in software here: the page is drawn without compositing");
        webkit_settings_set_hardware_acceleration_policy(web_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // g_object_new rather than a plain constructor function, because the context and the
    // automation flag can be set only while the view is being built.
    view_ =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings", web_settings.get(),
                                     "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    if (automation) {
        g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    // 0x26 is 38, so each channel is 38 / 255, about 0.15: an opaque dark grey that stands there
    // until the page paints its own.
    auto background = GdkRGBA{0x26 / 255.0, 0x26 / 255.0, 0x26 / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &background);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    // Ready to be shown, as after a close to the tray; show() maps it.
    gtk_widget_realize(GTK_WIDGET(window_));
}

void MainWindow::load_page()
{
    webkit_web_view_load_uri(view_, std::string{configuration_.page_address}.c_str());
}

void MainWindow::show()
{
    if (window_ != nullptr) {
        gtk_widget_show(GTK_WIDGET(window_));
    }
}

void MainWindow::unminimize()
{
    if (window_ != nullptr) {
        gtk_window_deiconify(window_);
    }
}

void MainWindow::focus(std::optional<std::string> const& startup_id)
{
    if (window_ == nullptr) {
        return;
    }
    if (startup_id) {
        // Set before presenting, so that the window manager can tie the activation to the launch
        // that caused it and not hold the window back as stealing focus.
        gtk_window_set_startup_id(window_, startup_id->c_str());
    }
    gtk_window_present(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void MainWindow::hide()
{
    if (window_ != nullptr) {
        gtk_widget_hide(GTK_WIDGET(window_));
    }
}

void MainWindow::request_attention()
{
    if (window_ != nullptr && gtk_window_is_active(window_) == FALSE) {
        gtk_window_set_urgency_hint(window_, TRUE);
    }
}

void MainWindow::close()
{
    if (window_ != nullptr) {
        // Acts like the close button: GTK sends delete-event, so on_delete() still asks the hook
        // whether the window may go.
        gtk_window_close(window_);
    }
}

void MainWindow::minimize()
{
    if (window_ != nullptr) {
        gtk_window_iconify(window_);
    }
}

void MainWindow::toggle_maximized()
{
    if (window_ == nullptr) {
        return;
    }
    if (gtk_window_is_maximized(window_) != FALSE) {
        gtk_window_unmaximize(window_);
    } else {
        gtk_window_maximize(window_);
    }
}

void MainWindow::toggle_fullscreen()
{
    if (window_ == nullptr) {
        return;
    }
    // A widget has no GDK window before it is realized; that case counts as not fullscreen. The
    // state is read from GDK because GTK 3 has no getter for it on the window.
    auto* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    if (surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
        gtk_window_unfullscreen(window_);
    } else {
        gtk_window_fullscreen(window_);
    }
}

void MainWindow::edit(char const* command)
{
    if (view_ != nullptr) {
        webkit_web_view_execute_editing_command(view_, command);
    }
}

void MainWindow::toggle_inspector()
{
    auto* inspector = webkit_web_view_get_inspector(view_);
    // The inspector has a web view only while it is open, which makes this the test for the
    // toggle.
    if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
        webkit_web_inspector_close(inspector);
    } else {
        webkit_web_inspector_show(inspector);
    }
}

void MainWindow::destroy()
{
    if (window_ == nullptr) {
        return;
    }
    // Both members are emptied before anything is torn down, so a call that comes back in during
    // destruction finds null, and a second destroy() returns above.
    auto* window = std::exchange(window_, nullptr);
    auto* view = std::exchange(view_, nullptr);
    // Cut the view's signals first; otherwise its teardown could call the hooks or load the page
    // again. The view then goes before the window that contains it.
    g_signal_handlers_disconnect_by_data(view, this);
    gtk_widget_destroy(GTK_WIDGET(view));
    gtk_widget_destroy(GTK_WIDGET(window));
}

gboolean MainWindow::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self)
{
    auto& window = self_of(self);
    // TRUE stops the event, so the window stays; FALSE lets GTK's default handling destroy it.
    return window.hooks_.close_requested() ? TRUE : FALSE;
}

void MainWindow::on_view_close(WebKitWebView* /*view*/, gpointer self)
{
    self_of(self).hooks_.view_closed();
}

// Decides where a navigation may go. The page's own addresses load in the view; a link or new
// window that leads elsewhere goes to the open_outside hook if a user's gesture started it; other
// navigations are ignored with a debug line. TRUE tells WebKit that the decision has been made
// here.
gboolean MainWindow::on_decide_policy(WebKitWebView* /*view*/,
                                      WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type,
                                      gpointer self)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE; // WebKit's own choice: show what the origin serves
    }
    auto& window = self_of(self);
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto const target = std::string{webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))};
    // The origin ends in a slash, so the host has to match in full: a host app matches,
    // application does not.
    auto const own = target.starts_with(window.configuration_.page_origin);
    if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // A script that sets the location is no followed link, so it does not reach the outside hook.
    // An own address asked for in a new window falls through to the ignore as well.
    auto const followed = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                          type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (!own && followed && webkit_navigation_action_is_user_gesture(action) != FALSE) {
        window.hooks_.open_outside(target);
    } else {
        CV_LOG_DEBUG(LogTarget, "Ignored a navigation to {}", log::excerpt(target));
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean MainWindow::on_permission(WebKitWebView* /*view*/, WebKitPermissionRequest* request, gpointer /*self*/)
{
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        // Page scripts may ask to read the clipboard, in line with the clipboard setting in the
        // constructor; camera, location, notifications and the like are refused.
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

gboolean MainWindow::on_context_menu(WebKitWebView* /*view*/,
                                     WebKitContextMenu* /*menu*/,
                                     GdkEvent* /*event*/,
                                     WebKitHitTestResult* hit,
                                     gpointer /*self*/)
{
    // TRUE suppresses the menu. Only editable fields keep WebKit's own, for cut, copy and paste.
    return webkit_hit_test_result_context_is_editable(hit) != FALSE ? FALSE : TRUE;
}

void MainWindow::on_web_process_terminated(WebKitWebView* /*view*/,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer self)
{
    auto const why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                     : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                          : "was ended";
    CV_LOG_WARN(LogTarget, "The page's web process {}; loading the page again", why);
    // The view outlives its web process, and a new load starts a fresh one; the signals and
    // settings stay in place.
    self_of(self).load_page();
}

WebKitWebView* MainWindow::on_automation_view(WebKitAutomationSession* /*session*/, gpointer self)
{
    // The driver is given the view that already exists, so its commands act on the program's one
    // page and no second view is made.
    return self_of(self).view_;
}

void MainWindow::on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session, gpointer self)
{
    auto& window = self_of(self);
    auto const info =
        platform::GlibOwned<WebKitApplicationInfo, webkit_application_info_unref>{webkit_application_info_new()};
    // The name and version let a WebDriver client check that it reached the program it asked for,
    // so they are set as the session starts.
    webkit_application_info_set_name(info.get(), std::string{window.configuration_.package_name}.c_str());
    auto const& version = window.configuration_.version_numbers;
    webkit_application_info_set_version(info.get(), version[0], version[1], version[2]);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

} // namespace corvantile::desktop::gtk
