// cv-bench-webkit-floor: the least a WebKitGTK window can take to start, as the desktop program's start-up is
// measured. One window of the program's size loads a tiny page; at the page's second animation frame it prints
//   first-paint-realtime-ns=<CLOCK_REALTIME in nanoseconds>
//   first-paint-phases={"origin_ms": <when its navigation began, performance.timeOrigin>, "phases_ms": {}}
// once, like `corvantile-downloader --bench-first-paint`, and stays open until it is ended.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

namespace {

auto constexpr Width = 1200;
auto constexpr Height = 800;

auto constexpr Page = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>floor</title></head>
<body><p>floor</p>
<script>
requestAnimationFrame(function () {
  requestAnimationFrame(function () {
    window.webkit.messageHandlers.floor.postMessage(JSON.stringify({origin_ms: performance.timeOrigin, phases_ms: {}}));
  });
});
</script></body></html>)html";

void on_painted(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer /*data*/)
{
    auto const now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("first-paint-realtime-ns=%lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    auto* phases = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::printf("first-paint-phases=%s\n", phases);
    g_free(phases);
    std::fflush(stdout);
    g_signal_handlers_disconnect_by_func(manager, reinterpret_cast<gpointer>(on_painted), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), Width, Height);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    auto* manager = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(manager, "script-message-received::floor", G_CALLBACK(on_painted), nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "floor");
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_html(view, Page, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
