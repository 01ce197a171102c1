#pragma once

// ViewBridge: the bridge between the page and the program inside the web view (docs/host-bridge.md).
//
// MODEL
//   The bridge script (bridge/bridge.js) is put into every document of the main frame at its start. It posts
//   calls and its ready() to the "corvantile" handler, and asks for deliveries through "corvantileDeliver", a
//   handler with replies: one request waits at a time, and the program answers it with the next batch
//   (page_delivery.hpp) as soon as there is one, at most once per main-loop turn. The page asks again when it
//   has handled a batch, and reports a batch it could not handle with its next request. A document's first
//   request says that it starts: the old document's waiting request is answered empty, its replies are dropped,
//   and its later requests refused (each request carries its document's random token). Only a document the view
//   has committed may start (document_gate.hpp): a start posted by the page's own script is refused and logged.
//   A request never waits long: see "THE REPLY'S SCRIPT CONTEXT" below.
//   A call is routed with a reply function that may be called once, from any thread; its reply carries the
//   document it came from, so a reloaded page never receives answers meant for the one before.
//   A malformed message is logged and dropped.
//
// THE REPLY'S SCRIPT CONTEXT
//   WebKit makes the value of every script message in one shared script context, which it drops once it has
//   gone unused for ten seconds, and it reads a reply's value as a value of the shared context it holds when the
//   reply is sent (WebKitGTK 2.50: WebKitScriptMessageReply's sendValue, SharedJSContextWK). A value made in a
//   context WebKit has dropped is read by another script engine, and the program's reference to the old
//   context is then its last one, whose release destroys that engine under the strings they now share: the
//   program crashes. A value of a context of the program's own would be read across engines the same way.
//   So the value of an answer is made in the request's own context, and only while WebKit surely still holds
//   it: a request that has waited RenewAfter is answered with an empty batch (the page asks again at once),
//   and a request older than ValueSafeFor (the main loop was held up) gets the error AskAgain, which carries no
//   script value; its batch stays queued for the page's next request.
//
// Thread safety: main thread only, except the reply functions and delivery().push_event.

#include "apps/desktop/program/bridge/document_gate.hpp"
#include "apps/desktop/program/bridge/page_delivery.hpp"
#include "apps/desktop/program/bridge/page_message.hpp"

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

namespace corvantile::desktop::gtk {

class ViewBridge
{
public:
    using CallRouter = std::function<void(host::PageCall call, host::ReplyFn reply)>;

    ViewBridge(std::string script, CallRouter route);
    ViewBridge(ViewBridge const&) = delete;
    ViewBridge& operator=(ViewBridge const&) = delete;
    ViewBridge(ViewBridge&&) = delete;
    ViewBridge& operator=(ViewBridge&&) = delete;
    ~ViewBridge() = default; // lives as long as the program

    // Puts the script and the handlers into the view's content manager; before its first load.
    void attach(WebKitWebView* view);

    [[nodiscard]] host::PageDelivery& delivery() noexcept { return delivery_; }

private:
    static void on_call(WebKitUserContentManager* manager, WebKitJavascriptResult* message, gpointer self);
    static gboolean on_delivery_request(WebKitUserContentManager* manager,
                                        JSCValue* message,
                                        WebKitScriptMessageReply* reply,
                                        gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    void new_document();
    void receive(host::PageMessage message);
    void flush();
    void answer_waiting(std::string const& batch);
    void wait_with(WebKitScriptMessageReply* reply, JSCContext* context);
    [[nodiscard]] bool may_answer_with_value() const;
    static gboolean on_waited_long(gpointer self);

    std::string script_;
    CallRouter route_;
    host::PageDelivery delivery_;
    WebKitScriptMessageReply* waiting_ = nullptr; // the page's request for the next batch
    JSCContext* waiting_context_ = nullptr;       // the shared context WebKit made the request's value in
    std::chrono::steady_clock::time_point waiting_since_;
    guint renewal_ = 0;            // the timeout that answers a request waiting RenewAfter
    host::DocumentGate documents_; // whose delivery requests are answered
};

} // namespace corvantile::desktop::gtk
