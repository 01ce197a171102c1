#include "apps/desktop/commands/dispatcher.hpp"

#include "core/log/log.hpp"
#include "core/runtime/spawn.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace corvantile::desktop {

struct InTurnCall
{
    CommandEntry const* entry = nullptr;
    std::string args_json;
    host::ReplyFn reply;
};

// The calls of in-turn commands that have arrived and not started yet, oldest first; one drain runs them.
struct InTurnCalls
{
    std::mutex mutex;
    std::deque<InTurnCall> waiting; // guarded by mutex
    bool draining = false;          // guarded by mutex
};

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::commands"};

// Arguments at least this long (an import document, a long list of links) leave the allocator holding many times
// their size once parsed; after such a call the free memory goes back to the system. Ordinary calls are a few
// KiB and never pay for it.
auto constexpr LargeArgumentsBytes = std::size_t{4} << 20;

// A payload that is not a JSON object (or no JSON at all) counts as an object without members.
nlohmann::json parse_payload(std::string const& args_json)
{
    auto payload = nlohmann::json::parse(args_json, nullptr, false);
    return payload.is_object() ? payload : nlohmann::json::object();
}

bool is_cancellation(std::exception_ptr const& error)
{
    try {
        std::rethrow_exception(error);
    } catch (boost::system::system_error const& e) {
        return e.code() == boost::asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

std::string describe(std::exception_ptr const& error)
{
    try {
        std::rethrow_exception(error);
    } catch (std::exception const& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// One call, from its arguments to its reply. Every parameter is a copy owned by the coroutine's frame; the
// table outlives the entry because the frame holds it.
boost::asio::awaitable<void> run_call([[maybe_unused]] std::shared_ptr<CommandTable const> table,
                                      CommandEntry const* entry,
                                      CommandContext context,
                                      std::string args_json,
                                      host::ReplyFn reply)
{
    auto const large = args_json.size() >= LargeArgumentsBytes;
    auto payload = parse_payload(args_json);
    auto result = CommandResult<Answer>{};
    auto failure = std::exception_ptr{};
    try {
        result = co_await entry->run(context, payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (is_cancellation(failure)) {
            std::rethrow_exception(failure); // the runtime is shutting down: nobody waits for the reply
        }
        // A body that throws has a bug; the page still gets an answer.
        auto text = fmt::format("Command {} failed: {}", entry->name, describe(failure));
        CV_LOG_ERROR(LogTarget, "{}", text);
        result = CommandError{std::move(text)};
    }
    reply(result ? host::success_reply(std::move(result->json)) : host::failure_reply(std::move(result.error().text)));
    if (large) {
        payload = nlohmann::json{};
        std::string{}.swap(args_json);
        // Each thread's allocator arena keeps what the parser took; trimming returns the free pages of all of them.
        malloc_trim(0);
    }
}

// Runs the waiting calls one after another until none is left.
boost::asio::awaitable<void>
drain_in_turn(std::shared_ptr<InTurnCalls> calls, std::shared_ptr<CommandTable const> table, CommandContext context)
{
    for (;;) {
        auto call = InTurnCall{};
        {
            std::lock_guard const lock(calls->mutex);
            if (calls->waiting.empty()) {
                calls->draining = false;
                co_return;
            }
            call = std::move(calls->waiting.front());
            calls->waiting.pop_front();
        }
        co_await run_call(table, call.entry, context, std::move(call.args_json), std::move(call.reply));
    }
}

} // namespace

Dispatcher::Dispatcher(boost::asio::any_io_executor executor,
                       CommandContext context,
                       std::shared_ptr<CommandTable const> table)
    : executor_(std::move(executor))
    , context_(std::move(context))
    , table_(std::move(table))
    , in_turn_(std::make_shared<InTurnCalls>())
{}

std::shared_ptr<CommandTable const> Dispatcher::default_table()
{
    static auto const table = std::make_shared<CommandTable const>(command_table());
    return table;
}

bool Dispatcher::invoke(std::string_view name, std::string args_json, host::ReplyFn reply)
{
    auto const* entry = table_->find(name);
    if (entry == nullptr) {
        return false;
    }
    if (entry->in_turn) {
        {
            std::lock_guard const lock(in_turn_->mutex);
            in_turn_->waiting.push_back(InTurnCall{entry, std::move(args_json), std::move(reply)});
            if (std::exchange(in_turn_->draining, true)) {
                return true; // the drain that runs now takes it in turn
            }
        }
        runtime::spawn_detached(executor_, drain_in_turn(in_turn_, table_, context_), "command");
        return true;
    }
    runtime::spawn_detached(executor_, run_call(table_, entry, context_, std::move(args_json), std::move(reply)),
                            "command");
    return true;
}

} // namespace corvantile::desktop
