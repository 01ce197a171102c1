#include "apps/desktop/program/gtk/view_bridge.hpp"

#include "apps/desktop/program/gtk/main_thread.hpp"
#include "core/log/excerpt.hpp"
#include "core/log/log.hpp"
#include "platform/glib_ptr.hpp"

#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

namespace corvantile::desktop::gtk {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};
auto constexpr CallHandler = "corvantile";
auto constexpr DeliveryHandler = "corvantileDeliver";

// WebKit drops its shared script context after ten seconds without use; both limits stay well inside that.
auto constexpr RenewAfter = std::chrono::milliseconds{4000};
auto constexpr ValueSafeFor = std::chrono::milliseconds{8000};
// The bridge script asks again at once when a request is answered with this error.
auto constexpr AskAgain = "Ask again";

ViewBridge& self_of(gpointer self)
{
    return *static_cast<ViewBridge*>(self);
}

using platform::GlibObject;
using platform::GlibText;

// The JSON text of a value the page posted, read in place: a message may be megabytes long.
GlibText json_of(JSCValue* value)
{
    return GlibText{jsc_value_to_json(value, 0)};
}

// The text of a value, or "" for none.
std::string text_of(JSCValue* value)
{
    auto const chars = GlibText{jsc_value_to_string(value)};
    return chars == nullptr ? "" : chars.get();
}

std::string string_property(JSCValue* object, char const* name)
{
    auto const value = GlibObject<JSCValue>{jsc_value_object_get_property(object, name)};
    return jsc_value_is_string(value.get()) != FALSE ? text_of(value.get()) : std::string{};
}

} // namespace

ViewBridge::ViewBridge(std::string script, CallRouter route)
    : script_(std::move(script))
    , route_(std::move(route))
    , delivery_([this] { run_on_main_thread([this] { flush(); }); })
{}

void ViewBridge::attach(WebKitWebView* view)
{
    auto* manager = webkit_web_view_get_user_content_manager(view);
    auto const script = platform::GlibOwned<WebKitUserScript, webkit_user_script_unref>{
        webkit_user_script_new(script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)};
    webkit_user_content_manager_add_script(manager, script.get());
    g_signal_connect(manager, "script-message-received::corvantile", G_CALLBACK(on_call), this);
    webkit_user_content_manager_register_script_message_handler(manager, CallHandler);
    g_signal_connect(manager, "script-message-with-reply-received::corvantileDeliver", G_CALLBACK(on_delivery_request),
                     this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, DeliveryHandler, nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void ViewBridge::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer self)
{
    // WebKit reports the commit before the new document's scripts run, so before its bridge script's start.
    if (event == WEBKIT_LOAD_COMMITTED) {
        self_of(self).documents_.document_committed();
    }
}

void ViewBridge::new_document()
{
    delivery_.new_document();
    answer_waiting("[]"); // the old page's request, if it is still waiting
}

void ViewBridge::on_call(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* message, gpointer self)
{
    auto const json = json_of(webkit_javascript_result_get_js_value(message));
    auto const text = std::string_view{json == nullptr ? "" : json.get()};
    auto read = host::read_page_message(text);
    if (!read) {
        CV_LOG_WARN(LogTarget, "Dropped a malformed message of the page ({}): {}", read.error().message,
                    log::excerpt(text));
        return;
    }
    self_of(self).receive(std::move(*read));
}

void ViewBridge::receive(host::PageMessage message)
{
    if (std::holds_alternative<host::PageReady>(message)) {
        CV_LOG_DEBUG(LogTarget, "The page is ready (document {})", delivery_.document());
        delivery_.page_ready();
        flush();
        return;
    }
    if (auto* refused = std::get_if<host::PageRefusal>(&message)) {
        CV_LOG_WARN(LogTarget, "Refused call {} of the page: {}", refused->id, refused->text);
        delivery_.push_reply(
            host::ReplyDelivery{refused->id, host::failure_reply(std::move(refused->text)), delivery_.document()});
        return;
    }
    auto call = std::get<host::PageCall>(std::move(message));
    auto reply = [delivery = &delivery_, id = call.id, document = delivery_.document()](host::CommandReply answer) {
        delivery->push_reply(host::ReplyDelivery{id, std::move(answer), document});
    };
    route_(std::move(call), std::move(reply));
}

gboolean ViewBridge::on_delivery_request(WebKitUserContentManager* /*manager*/,
                                         JSCValue* message,
                                         WebKitScriptMessageReply* reply,
                                         gpointer self)
{
    auto& bridge = self_of(self);
    auto const is_object = jsc_value_is_object(message) != FALSE;
    auto const token = is_object ? string_property(message, "doc") : std::string{};
    auto const start = is_object && jsc_value_object_has_property(message, "start") != FALSE;
    switch (bridge.documents_.admit(token, start)) {
    case host::DeliveryRequestVerdict::NewDocument:
        // A document's first request comes before its first call, and the page's messages arrive in the order it
        // sent them: counting documents here tags every call with the document that made it.
        bridge.new_document();
        break;
    case host::DeliveryRequestVerdict::Answer:
        break;
    case host::DeliveryRequestVerdict::Refuse:
        // Left to ask, a replaced document's script would take the waiting turn from the new page, each
        // answering the other's request empty, and a batch could go to the page that is gone; refused, its loop
        // ends. A forged request must not disturb the page's own.
        webkit_script_message_reply_return_error_message(reply, "This document was replaced");
        return TRUE;
    }
    if (is_object && jsc_value_object_has_property(message, "failed") != FALSE) {
        auto const failed = GlibObject<JSCValue>{jsc_value_object_get_property(message, "failed")};
        bridge.delivery_.delivery_failed(text_of(failed.get()));
    }
    bridge.answer_waiting("[]"); // a page asks once at a time; an older request gets an empty batch
    bridge.wait_with(reply, jsc_value_get_context(message));
    bridge.flush();
    return TRUE;
}

void ViewBridge::wait_with(WebKitScriptMessageReply* reply, JSCContext* context)
{
    waiting_ = webkit_script_message_reply_ref(reply);
    waiting_context_ = JSC_CONTEXT(g_object_ref(context));
    waiting_since_ = std::chrono::steady_clock::now();
    renewal_ = g_timeout_add(static_cast<guint>(RenewAfter.count()), on_waited_long, this);
}

gboolean ViewBridge::on_waited_long(gpointer self)
{
    auto& bridge = self_of(self);
    bridge.renewal_ = 0;
    bridge.answer_waiting("[]");
    return G_SOURCE_REMOVE;
}

bool ViewBridge::may_answer_with_value() const
{
    return std::chrono::steady_clock::now() - waiting_since_ < ValueSafeFor;
}

void ViewBridge::flush()
{
    if (delivery_.collect() && waiting_ != nullptr) {
        // Too old a request is only asked to come again; the batch waits for the next one.
        answer_waiting(may_answer_with_value() ? delivery_.take_batch() : std::string{"[]"});
    }
}

void ViewBridge::answer_waiting(std::string const& batch)
{
    if (waiting_ == nullptr) {
        return;
    }
    if (renewal_ != 0) {
        g_source_remove(std::exchange(renewal_, 0));
    }
    auto const with_value = may_answer_with_value();
    // The references wait_with took.
    auto const reply = platform::GlibOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref>{
        std::exchange(waiting_, nullptr)};
    auto const context = GlibObject<JSCContext>{std::exchange(waiting_context_, nullptr)};
    if (with_value) {
        auto const value = GlibObject<JSCValue>{jsc_value_new_string(context.get(), batch.c_str())};
        webkit_script_message_reply_return_value(reply.get(), value.get());
    } else {
        webkit_script_message_reply_return_error_message(reply.get(), AskAgain);
    }
}

} // namespace corvantile::desktop::gtk
