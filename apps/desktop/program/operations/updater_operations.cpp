// The self-update operations: each runs on the core's worker threads (install on the blocking pool) and answers
// when its step is done.

#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/program/operations/operation_table.hpp"
#include "apps/desktop/program/updater/updater.hpp"

#include <memory>
#include <string>
#include <utility>

namespace corvantile::desktop {
namespace host {
namespace {

// The argument of the three operations that act on an update found earlier: the handle that
// host:updater.check put in its answer.
struct HandleArgs
{
    std::string handle;
};

} // namespace
} // namespace host

// Has to stand before the first add<HandleArgs>, and in the primary template's namespace, or the
// program is ill-formed. A call whose "handle" cannot be read is answered by the table and does
// not reach the handler.
template<>
struct ArgFields<host::HandleArgs>
{
    static auto constexpr fields = std::tuple{arg::text("handle", &host::HandleArgs::handle)};
};

namespace host {
namespace {

using Json = nlohmann::json;

void answer_error(ReplyFn const& reply, updater::UpdateError const& error)
{
    reply(failure_reply(error.message));
}

// A step without a value of its own answers with the JSON text `null`.
void answer_done(ReplyFn const& reply, updater::UpdateResult<void> const& result)
{
    if (result) {
        reply(success_reply("null"));
    } else {
        answer_error(reply, result.error());
    }
}

// Finding no update is a success as well: the page gets `null`, and an error only when the check
// itself failed.
Json found_json(std::optional<updater::FoundUpdate> const& found)
{
    if (!found) {
        return nullptr;
    }
    return Json{{"version", found->version},
                {"current_version", found->current_version},
                {"released_at", found->released_at},
                {"notes", found->notes},
                {"handle", found->handle}};
}

// The program's updater; a context without one answers as a build without update settings.
std::shared_ptr<updater::Updater> updater_of(OperationContext const& context, ReplyFn const& reply)
{
    // When this returns null the call has been answered already, so the caller must leave without
    // using `reply` again.
    if (context.updater == nullptr) {
        reply(failure_reply(std::string{updater::NotConfiguredMessage}));
    }
    return context.updater;
}

// Installs on the blocking pool, then answers.
void install_then_answer(OperationContext& context,
                         std::shared_ptr<updater::Updater> steps,
                         std::string handle,
                         ReplyFn reply)
{
    // The closure owns the updater, the handle and the reply, because this function may return
    // before the work runs.
    context.run_file_work([steps = std::move(steps), handle = std::move(handle), reply = std::move(reply)] {
        answer_done(reply, steps->install(handle));
    });
}

// Takes its parameters by value so that the coroutine's frame holds them: it runs detached, and
// the handler's own variables are gone when it resumes.
boost::asio::awaitable<void> check(std::shared_ptr<updater::Updater> steps, ReplyFn reply)
{
    auto const found = co_await steps->check();
    if (!found) {
        answer_error(reply, found.error());
        co_return;
    }
    // `replace` keeps dump() from throwing on text that is not UTF-8; a throw here would end the
    // coroutine with the page still waiting.
    reply(success_reply(found_json(*found).dump(-1, ' ', false, Json::error_handler_t::replace)));
}

boost::asio::awaitable<void> download(std::shared_ptr<updater::Updater> steps, std::string handle, ReplyFn reply)
{
    answer_done(reply, co_await steps->download(std::move(handle)));
}

// `context` is held by reference across the download, so it must outlive the coroutine; the
// program keeps it for the whole run.
boost::asio::awaitable<void> download_and_install(OperationContext& context,
                                                  std::shared_ptr<updater::Updater> steps,
                                                  std::string handle,
                                                  ReplyFn reply)
{
    // `handle` is not moved here, because the install below still needs it.
    if (auto downloaded = co_await steps->download(handle); !downloaded) {
        answer_error(reply, downloaded.error());
        co_return;
    }
    // The coroutine ends once the install is handed over; the one answer then comes from the file
    // work, not from here.
    install_then_answer(context, std::move(steps), std::move(handle), std::move(reply));
}

} // namespace

void add_updater_operations(HostOperationTable& table)
{
    table.add<NoArgs>("host:updater.check", [](OperationContext& context, NoArgs, ReplyFn reply) {
        // updater_of only borrows `reply`, and it is moved on only when there is an updater, so
        // exactly one side answers.
        if (auto steps = updater_of(context, reply)) {
            context.run_async(check(std::move(steps), std::move(reply)));
        }
    });
    table.add<HandleArgs>("host:updater.download", [](OperationContext& context, HandleArgs args, ReplyFn reply) {
        if (auto steps = updater_of(context, reply)) {
            context.run_async(download(std::move(steps), std::move(args.handle), std::move(reply)));
        }
    });
    table.add<HandleArgs>("host:updater.install", [](OperationContext& context, HandleArgs args, ReplyFn reply) {
        if (auto steps = updater_of(context, reply)) {
            // Installing blocks and awaits nothing, so it goes straight to the file work without a
            // coroutine.
            install_then_answer(context, std::move(steps), std::move(args.handle), std::move(reply));
        }
    });
    table.add<HandleArgs>("host:updater.download_and_install",
                          [](OperationContext& context, HandleArgs args, ReplyFn reply) {
                              if (auto steps = updater_of(context, reply)) {
                                  context.run_async(download_and_install(context, std::move(steps),
                                                                         std::move(args.handle), std::move(reply)));
                              }
                          });
}

} // namespace host
} // namespace corvantile::desktop
