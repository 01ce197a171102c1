#include "apps/desktop/commands/dispatcher.hpp"

#include "core/log/log.hpp"
#include "core/runtime/spawn.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

namespace corvantile::desktop {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::commands"};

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
    auto const payload = parse_payload(args_json);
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
}

} // namespace

Dispatcher::Dispatcher(boost::asio::any_io_executor executor,
                       CommandContext context,
                       std::shared_ptr<CommandTable const> table)
    : executor_(std::move(executor))
    , context_(std::move(context))
    , table_(std::move(table))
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
    runtime::spawn_detached(executor_, run_call(table_, entry, context_, std::move(args_json), std::move(reply)),
                            "command");
    return true;
}

} // namespace corvantile::desktop
