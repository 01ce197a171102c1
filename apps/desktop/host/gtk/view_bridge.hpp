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
//   and its later requests refused (each request carries its document's random token).
//   A call is routed with a reply function that may be called once, from any thread; its reply carries the
//   document it came from, so a reloaded page never receives answers meant for the one before.
//   A malformed message is logged and dropped.
//
// Thread safety: main thread only, except the reply functions and delivery().push_event.

#include "apps/desktop/host/bridge/page_delivery.hpp"
#include "apps/desktop/host/bridge/page_message.hpp"

#include <webkit2/webkit2.h>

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
    void new_document();
    void receive(host::PageMessage message);
    void flush();
    void answer_waiting(std::string const& batch);

    std::string script_;
    CallRouter route_;
    host::PageDelivery delivery_;
    WebKitScriptMessageReply* waiting_ = nullptr; // the page's request for the next batch
    JSCContext* waiting_context_ = nullptr;
    std::string document_token_; // the token the current document's requests carry
};

} // namespace corvantile::desktop::gtk
