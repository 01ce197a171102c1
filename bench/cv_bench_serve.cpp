// cv-bench serve --data DATA_DIR [--port PORT]
//
// Starts the core on DATA_DIR and the browser integration server on 127.0.0.1, without a window, so that the
// server can be tried with curl and a browser. PORT defaults to the setting browser_integration_port; 0 lets
// the system choose. Prints "listening on http://127.0.0.1:PORT" once the port is bound, and each event the
// routes send to the (absent) page as "event NAME PAYLOAD"; the program's log goes to the console as usual.
// Serves until SIGINT or SIGTERM, then ends its connections and exits 0. A port that cannot be bound or a core
// that cannot start: exit 1; a usage error: 2.

#include "apps/desktop/browser_server/browser_server.hpp"
#include "core/core_runtime.hpp"
#include "core/log/install.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <fmt/core.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

namespace corvantile::bench {

namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

// A host without a window: what the routes send to the page is printed.
class PrintingHost final : public desktop::host::Host
{
public:
    explicit PrintingHost(std::FILE* out)
        : out_(out)
    {}

    desktop::host::EmitResult emit(std::string_view name, std::string payload) override
    {
        std::lock_guard lock(mutex_);
        fmt::print(out_, "event {} {}\n", name, payload);
        std::fflush(out_);
        return {};
    }

    void bind_commands(std::shared_ptr<desktop::host::CommandSink> /*sink*/) override {}

private:
    std::mutex mutex_;
    std::FILE* out_;
};

struct ServeOptions
{
    std::filesystem::path data_dir;
    std::optional<std::uint16_t> port;
};

std::optional<std::uint16_t> parse_port(std::string_view text)
{
    auto port = std::uint16_t{0};
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return port;
}

asio::awaitable<int> serve(ServeOptions options, core::CoreContext context, std::FILE* out, std::FILE* err)
{
    auto stop = asio::signal_set{co_await asio::this_coro::executor, SIGINT, SIGTERM};
    auto started = co_await core::core_init(options.data_dir, std::move(context));
    if (!started) {
        fmt::print(err, "cv-bench: {}\n", types::to_string(started.error()));
        co_return 1;
    }
    auto const core = *started;
    core.start_tasks(); // the queue scheduler and the queue advance, as in the program
    auto const settings = co_await core.get_settings();
    // The server holds its host only weakly (in the program the shell owns it), so it is kept here while serving.
    auto const host = std::make_shared<PrintingHost>(out);
    auto server = desktop::browser::BrowserServer{host, std::move(*started),
                                                  options.port.value_or(settings.browser_integration_port)};
    auto const on_listening = [out](std::uint16_t bound) {
        fmt::print(out, "listening on http://127.0.0.1:{}\n", bound);
        std::fflush(out);
    };
    auto const ended = co_await (desktop::browser::start_server(std::move(server), on_listening) ||
                                 stop.async_wait(asio::use_awaitable));
    co_await core.stop_tasks();
    if (auto const* served = std::get_if<0>(&ended); served != nullptr && !*served) {
        fmt::print(err, "cv-bench: cannot serve: {}\n", served->error().message());
        co_return 1;
    }
    co_return 0;
}

} // namespace

int run_serve(std::span<char* const> args, std::FILE* out, std::FILE* err)
{
    auto options = ServeOptions{};
    auto usable = true;
    for (auto i = std::size_t{0}; i < args.size(); ++i) {
        auto const arg = std::string_view{args[i]};
        if (arg == "--data" && i + 1 < args.size()) {
            options.data_dir = args[++i];
        } else if (arg == "--port" && i + 1 < args.size()) {
            options.port = parse_port(args[++i]);
            usable = usable && options.port.has_value();
        } else {
            usable = false;
        }
    }
    if (!usable || options.data_dir.empty()) {
        fmt::print(err, "usage: cv-bench serve --data DATA_DIR [--port PORT]\n");
        return 2;
    }
    log::install();
    auto runtime = core::CoreRuntime{};
    return asio::co_spawn(runtime.executor(), serve(std::move(options), runtime.core_context(), out, err),
                          asio::use_future)
        .get();
}

} // namespace corvantile::bench
