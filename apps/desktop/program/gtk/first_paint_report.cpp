/*
 * Measures the start as the page sees it and prints the result. A script injected ahead of the
 * page's own watches the document until the first download row has been painted, then posts its
 * milestones as one JSON text; on_report() receives that message, prints two lines and disconnects
 * itself. The script and the handler meet only through the handler's name.
 */
#include "apps/desktop/program/gtk/first_paint_report.hpp"

#include "platform/glib_ptr.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

namespace corvantile::desktop::gtk {

namespace {

// The script's text spells this name out again, in window.webkit.messageHandlers; change both
// together, or the message has no receiver.
auto constexpr Handler = "corvantileFirstPaint";

// Runs in the main frame before the page's own scripts. The frame is counted once it has been painted: the
// animation frame that follows the first row comes before that paint, the task queued from it after. The message
// carries the page's own milestones, in milliseconds since its navigation began (performance.timeOrigin).
auto constexpr Script = R"js((function () {
  "use strict";
  var seen = {};
  var note = function (name) { if (!(name in seen)) seen[name] = Math.round(performance.now()); };
  var observer = new MutationObserver(function () {
    var root = document.getElementById("root");
    if (root !== null && root.firstChild !== null) note("interface-mounted");
    if (document.querySelector("[data-download-item]") === null) return;
    note("first-row");
    observer.disconnect();
    requestAnimationFrame(function () {
      setTimeout(function () {
        note("painted");
        var navigation = performance.getEntriesByType("navigation")[0];
        if (navigation !== undefined) {
          seen["page-fetched"] = Math.round(navigation.responseEnd);
          seen["page-parsed"] = Math.round(navigation.domInteractive);
          seen["page-loaded"] = Math.round(navigation.loadEventEnd);
        }
        var scripts = performance.getEntriesByType("resource").filter(function (entry) {
          return entry.initiatorType === "script";
        });
        if (scripts.length > 0) {
          seen["scripts-fetched"] = Math.round(Math.max.apply(null, scripts.map(function (e) { return e.responseEnd; })));
        }
        window.webkit.messageHandlers.corvantileFirstPaint.postMessage(
          JSON.stringify({origin_ms: performance.timeOrigin, phases_ms: seen}));
      }, 0);
    });
  });
  observer.observe(document, { childList: true, subtree: true });
})();)js";

void on_report(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer /*data*/)
{
    // Read first, so that printing does not add to the measured time.
    auto const now = std::chrono::system_clock::now().time_since_epoch();
    fmt::print("first-paint-realtime-ns={}\n", std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    auto const phases = platform::GlibText{jsc_value_to_string(webkit_javascript_result_get_js_value(result))};
    // A failed conversion gives null; the empty object keeps the value valid JSON for its reader.
    fmt::print("first-paint-phases={}\n", phases.get() != nullptr ? phases.get() : "{}");
    // Piped output is held in a buffer, and the program runs on, so without this a waiting reader
    // would see nothing yet.
    std::fflush(stdout);
    // Matches function and data together, so the null here has to be the one given when
    // connecting.
    g_signal_handlers_disconnect_by_func(manager, reinterpret_cast<gpointer>(on_report), nullptr);
}

} // namespace

void install_first_paint_report(WebKitWebView* view)
{
    auto* manager = webkit_web_view_get_user_content_manager(view);
    auto const script = platform::GlibOwned<WebKitUserScript, webkit_user_script_unref>{webkit_user_script_new(
        Script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)};
    webkit_user_content_manager_add_script(manager, script.get());
    // Connected before the name is registered, so that no message can arrive without a listener.
    g_signal_connect(manager, fmt::format("script-message-received::{}", Handler).c_str(), G_CALLBACK(on_report),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, Handler);
}

} // namespace corvantile::desktop::gtk
