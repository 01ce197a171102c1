#pragma once

// The host: what the desktop shell needs from the window around the web user interface.
//
// MODEL
//   Two directions, both carrying JSON texts.
//   Page to shell: the page calls a named command with one JSON argument object. The host hands the call to the
//   CommandSink it was bound to, which starts the command and returns at once; the sink later answers through
//   the call's ReplyFn, exactly once, from any thread. A name the sink does not know is answered by the host
//   itself with "Command {} not found" (dispatch_call).
//   Shell to page: emit() hands a named event with its JSON payload to the page. It never waits for the page:
//   it queues the event for the window (the program's is program/bridge/delivery_queue.hpp) and reports whether
//   the event could be handed over at all.
//
// gtk/desktop_host.hpp implements Host with GTK and WebKitGTK; tests use a fake. Nothing here depends on GTK or Asio.
//
// Thread safety: emit() and a ReplyFn may be called from any thread; implementations marshal to their window's
// thread themselves.

#include <boost/system/result.hpp>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

namespace corvantile::desktop::host {

// The outcome of one command call as the page sees it.
struct CommandReply
{
    bool ok = false;
    // ok: the JSON text of the answer ("null" for a command without a result); otherwise the error text itself.
    std::string text;

    friend bool operator==(CommandReply const&, CommandReply const&) = default;
};

[[nodiscard]] CommandReply success_reply(std::string answer_json);
[[nodiscard]] CommandReply failure_reply(std::string error_text);

// The reply as JSON: the answer, or the error text as one JSON string.
[[nodiscard]] std::string reply_json(CommandReply const& reply);

using ReplyFn = std::function<void(CommandReply)>;

// What runs the commands: the shell's dispatcher.
class CommandSink
{
public:
    CommandSink() = default;
    CommandSink(CommandSink const&) = delete;
    CommandSink& operator=(CommandSink const&) = delete;
    CommandSink(CommandSink&&) = delete;
    CommandSink& operator=(CommandSink&&) = delete;
    virtual ~CommandSink() = default;

    // Starts the command `name` with its arguments (a JSON text; anything but an object counts as an object
    // without members) and returns at once. False when `name` is no command: then `reply` is dropped unused.
    virtual bool invoke(std::string_view name, std::string args_json, ReplyFn reply) = 0;
};

// Hands one call to `sink`, answering "Command {} not found" itself when the sink does not know the name.
void dispatch_call(CommandSink& sink, std::string_view name, std::string args_json, ReplyFn reply);

// The same for callers without an event loop of their own (tools, tests): the reply, once it has come.
[[nodiscard]] std::future<CommandReply>
dispatch_call_for_reply(CommandSink& sink, std::string_view name, std::string args_json);

struct EmitError
{
    std::string message;
};

using EmitResult = boost::system::result<void, EmitError>;

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(EmitError const& error, boost::source_location const& location);

class Host
{
public:
    Host() = default;
    Host(Host const&) = delete;
    Host& operator=(Host const&) = delete;
    Host(Host&&) = delete;
    Host& operator=(Host&&) = delete;
    virtual ~Host() = default;

    // Hands the event `name` with `payload_json` to the page without waiting for its delivery. Fails when the
    // event cannot be handed over (no window, a payload the page cannot take).
    virtual EmitResult emit(std::string_view name, std::string payload_json) = 0;

    // From now on, command calls of the page go to `sink`, which the host keeps.
    virtual void bind_commands(std::shared_ptr<CommandSink> sink) = 0;
};

} // namespace corvantile::desktop::host
