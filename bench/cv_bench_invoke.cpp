/*
 * Runs one command against a windowless shell and turns the reply into an exit status. The command
 * line becomes a request, a runtime and the shell are started around a host that keeps the command
 * sink it is given, and the command goes through that sink. The calling thread blocks on futures
 * at each step, so start, call and stop follow strictly one after another. The reply text is
 * printed only after the runtime is gone.
 */
#include "bench/cv_bench_invoke.hpp"

#include "apps/desktop/shell_start.hpp"
#include "core/core_runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <fmt/core.h>

#include <future>
#include <mutex>
#include <string_view>
#include <vector>

namespace corvantile::bench {

namespace {

namespace asio = boost::asio;
namespace desktop = corvantile::desktop;

// A host without a window: events go nowhere, and the one command call is made from here.
class HeadlessHost final : public desktop::host::Host
{
public:
    desktop::host::EmitResult emit(std::string_view, std::string) override { return {}; }

    void bind_commands(std::shared_ptr<desktop::host::CommandSink> sink) override
    {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
    }

    // Blocks until the reply arrives, and needs a sink to be bound already. The pointer is copied
    // under the lock and used outside it, so the mutex is not held during the command and a later
    // bind_commands cannot destroy the sink in mid-call.
    desktop::host::CommandReply call(std::string_view name, std::string args_json)
    {
        auto sink = std::shared_ptr<desktop::host::CommandSink>{};
        {
            std::lock_guard lock(mutex_);
            sink = sink_;
        }
        return desktop::host::dispatch_call_for_reply(*sink, name, std::move(args_json)).get();
    }

private:
    std::mutex mutex_;
    std::shared_ptr<desktop::host::CommandSink> sink_;
};

} // namespace

int invoke_command(InvokeRequest request, std::FILE* out, std::FILE* err)
{
    auto host = std::make_shared<HeadlessHost>();
    // Lives outside the block because it is read after the runtime's destruction.
    auto reply = desktop::host::CommandReply{};
    {
        auto runtime = core::CoreRuntime{};
        // Declared after the runtime, so an early return destroys this result first.
        auto started =
            asio::co_spawn(runtime.executor(),
                           desktop::start_shell(request.data_dir, runtime.core_context(request.secret_store), host),
                           asio::use_future)
                .get();
        if (!started) {
            fmt::print(err, "cv-bench: {}\n", types::to_string(started.error()));
            return 1;
        }
        reply = host->call(request.command, std::move(request.args_json));
        // The shell goes first, while the runtime still runs; leaving the block then stops the runtime, and
        // whatever the command left running ends with it.
        host->bind_commands(nullptr);
        asio::co_spawn(runtime.executor(), desktop::stop_shell(*started), asio::use_future).get();
        started = types::Result<desktop::RunningShell>{};
    }
    if (!reply.ok) {
        fmt::print(err, "{}\n", reply.text);
        return 1;
    }
    fmt::print(out, "{}\n", reply.text);
    return 0;
}

int run_invoke(std::span<char* const> args, std::FILE* out, std::FILE* err)
{
    auto request = InvokeRequest{};
    auto positional = std::vector<std::string>{};
    // The value after --data is consumed by the extra increment, so the option may stand before or
    // after the command; if repeated, the last one wins. For "--data D NAME {}", data_dir is D and
    // positional holds NAME and {}.
    for (auto i = std::size_t{0}; i < args.size(); ++i) {
        auto const arg = std::string_view{args[i]};
        if (arg == "--data" && i + 1 < args.size()) {
            request.data_dir = args[++i];
        } else {
            positional.emplace_back(arg);
        }
    }
    if (request.data_dir.empty() || positional.empty() || positional.size() > 2) {
        fmt::print(err, "usage: cv-bench invoke --data DATA_DIR COMMAND [ARGS_JSON]\n");
        return 2;
    }
    request.command = positional[0];
    // With the command alone, args_json keeps its default "{}".
    if (positional.size() == 2) {
        request.args_json = positional[1];
    }
    return invoke_command(std::move(request), out, err);
}

} // namespace corvantile::bench
