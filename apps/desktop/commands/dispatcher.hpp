#pragma once

#include "apps/desktop/commands/command_context.hpp"
#include "apps/desktop/commands/command_table.hpp"
#include "apps/desktop/host/host.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace corvantile::desktop {

// Dispatcher: the door through which the page's command calls reach the shell.
//
// invoke() only looks the name up and starts the call as a coroutine of its own on the runtime, then returns:
// a slow command never holds up another's reply, and replies come in the order the commands end. Inside the
// call the arguments are read, the body runs, and the reply is sent: the answer's JSON, or the error text.
// Calls of a command marked in turn (CommandEntry::in_turn) are the exception: they queue in the order invoke()
// saw them, and each starts once the one before it has answered.
//
// Thread safety: invoke() may be called from any thread; replies are sent from the runtime's worker threads.
struct InTurnCalls; // dispatcher.cpp

class Dispatcher final : public host::CommandSink
{
public:
    Dispatcher(boost::asio::any_io_executor executor,
               CommandContext context,
               std::shared_ptr<CommandTable const> table = default_table());

    bool invoke(std::string_view name, std::string args_json, host::ReplyFn reply) override;

    [[nodiscard]] static std::shared_ptr<CommandTable const> default_table();

private:
    boost::asio::any_io_executor executor_;
    CommandContext context_;
    std::shared_ptr<CommandTable const> table_;
    std::shared_ptr<InTurnCalls> in_turn_;
};

} // namespace corvantile::desktop
