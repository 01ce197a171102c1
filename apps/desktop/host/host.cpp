#include "apps/desktop/host/host.hpp"

#include <boost/throw_exception.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <utility>

namespace corvantile::desktop::host {

CommandReply success_reply(std::string answer_json)
{
    return CommandReply{true, std::move(answer_json)};
}

CommandReply failure_reply(std::string error_text)
{
    return CommandReply{false, std::move(error_text)};
}

std::string reply_json(CommandReply const& reply)
{
    if (reply.ok) {
        return reply.text;
    }
    // System error texts may carry bytes that are not UTF-8; the page gets U+FFFD for them.
    return nlohmann::json(reply.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void dispatch_call(CommandSink& sink, std::string_view name, std::string args_json, ReplyFn reply)
{
    // The sink drops `reply` when it does not know the name, so the answer needs a copy of its own.
    auto not_found = reply;
    if (!sink.invoke(name, std::move(args_json), std::move(reply))) {
        not_found(failure_reply(fmt::format("Command {} not found", name)));
    }
}

std::future<CommandReply> dispatch_call_for_reply(CommandSink& sink, std::string_view name, std::string args_json)
{
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto reply = promise->get_future();
    dispatch_call(sink, name, std::move(args_json),
                  [promise](CommandReply answer) { promise->set_value(std::move(answer)); });
    return reply;
}

void throw_exception_from_error(EmitError const& error, boost::source_location const& location)
{
    boost::throw_exception(std::runtime_error(error.message), location);
}

} // namespace corvantile::desktop::host
