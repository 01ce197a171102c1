#include "apps/desktop/browser_server/browser_server.hpp"

#include "apps/desktop/browser_server/http_session.hpp"
#include "core/log/log.hpp"
#include "core/runtime/join_error.hpp"
#include "core/runtime/join_set.hpp"
#include "core/runtime/spawn.hpp"

#include <fcntl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

namespace corvantile::desktop::browser {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

auto constexpr ServerLogTarget = std::string_view{"corvantile_downloader_lib::browser_server"};
auto constexpr StateLogTarget = std::string_view{"corvantile_downloader_lib::state"};

asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<ServerState const> state, std::uint16_t port)
{
    try {
        co_await http_session(std::move(socket), std::move(state), port);
    } catch (...) {
        if (auto const ended = runtime::error_of(std::current_exception()); !ended.is_cancelled()) {
            CV_LOG_ERROR(ServerLogTarget, "Browser connection failed: {}", ended.text());
        }
    }
}

// Cancels the open connections and WebSocket sessions and waits until each has ended, so that none outlives the
// server (a WebSocket stream must not outlive the runtime that serves it).
asio::awaitable<void> end_connections(runtime::JoinSet<void>& connections)
{
    connections.abort_all();
    for (;;) {
        auto const ended = co_await connections.join_next();
        if (!ended) {
            break;
        }
    }
}

// Paces the accept loop while accepting fails: a lasting error (no file descriptors left) would otherwise be
// retried at once, forever, by a thread that does nothing else. Each kind of error is logged once in a run of
// failures; an accepted connection ends the run.
class AcceptRetry
{
public:
    // How long to wait before the next accept after `error`.
    std::chrono::milliseconds after_failure(boost::system::error_code const& error)
    {
        if (std::find(logged_.begin(), logged_.end(), error) == logged_.end()) {
            logged_.push_back(error);
            CV_LOG_ERROR(ServerLogTarget, "Accepting a browser connection failed: {}; retrying", error.message());
        }
        auto const delay = delay_;
        delay_ = std::min(delay_ * 2, LongestDelay);
        return delay;
    }

    void after_success()
    {
        delay_ = FirstDelay;
        logged_.clear();
    }

private:
    static constexpr auto FirstDelay = std::chrono::milliseconds(100);
    static constexpr auto LongestDelay = std::chrono::milliseconds(1000);

    std::chrono::milliseconds delay_ = FirstDelay;
    std::vector<boost::system::error_code> logged_;
};

// Asio opens sockets without close-on-exec; a program started later (the web view's processes, the remux's
// converter) would otherwise hold the port or a browser's connection open after this process let go of it.
void keep_from_child_processes(int descriptor)
{
    ::fcntl(descriptor, F_SETFD, ::fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
}

boost::system::result<void> open_listener(tcp::acceptor& acceptor, tcp::endpoint const& endpoint)
{
    auto ec = boost::system::error_code{};
    if (acceptor.open(endpoint.protocol(), ec); ec) {
        return ec;
    }
    keep_from_child_processes(acceptor.native_handle());
    // Lets a restarted program bind again while connections of the previous run linger in TIME_WAIT; a port
    // that another program listens on still fails.
    if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) {
        return ec;
    }
    if (acceptor.bind(endpoint, ec); ec) {
        return ec;
    }
    if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) {
        return ec;
    }
    return {};
}

// Serves the bound `acceptor` until cancelled, then ends its connections.
asio::awaitable<void> serve(tcp::acceptor acceptor, std::shared_ptr<ServerState const> state, std::uint16_t bound_port)
{
    auto const executor = acceptor.get_executor();
    auto connections = runtime::JoinSet<void>{executor};
    auto retry = AcceptRetry{};
    auto pause = asio::steady_timer{executor};
    for (;;) {
        auto connection_strand = asio::make_strand(executor);
        auto [accepted, socket] =
            co_await acceptor.async_accept(connection_strand, asio::as_tuple(asio::use_awaitable));
        if (accepted == asio::error::operation_aborted) {
            break;
        }
        if (accepted) {
            pause.expires_after(retry.after_failure(accepted));
            if (auto [waited] = co_await pause.async_wait(asio::as_tuple(asio::use_awaitable)); waited) {
                break;
            }
            continue;
        }
        retry.after_success();
        keep_from_child_processes(socket.native_handle());
        connections.discard_finished();
        connections.spawn_on(connection_strand, serve_connection(std::move(socket), state, bound_port));
    }
    // The cancellation that ended the loop must not also cut the wait for the connections short.
    co_await asio::this_coro::reset_cancellation_state();
    co_await end_connections(connections);
}

// A listener on 127.0.0.1:port, or the error of binding it.
boost::system::result<void> listen_on(tcp::acceptor& acceptor, std::uint16_t port)
{
    auto const endpoint = tcp::endpoint{asio::ip::address_v4::loopback(), port};
    CV_LOG_INFO(ServerLogTarget, "Browser integration server starting on http://{}:{}", endpoint.address().to_string(),
                endpoint.port());
    return open_listener(acceptor, endpoint);
}

} // namespace

asio::awaitable<boost::system::result<void>> start_server(BrowserServer server, ListeningFn on_listening)
{
    auto acceptor = tcp::acceptor{co_await asio::this_coro::executor};
    if (auto opened = listen_on(acceptor, server.port); !opened) {
        co_return opened;
    }
    auto const bound_port = acceptor.local_endpoint().port();
    if (on_listening) {
        on_listening(bound_port);
    }
    auto state = std::make_shared<ServerState const>(ServerState{std::move(server.app), std::move(server.core)});
    co_await serve(std::move(acceptor), std::move(state), bound_port);
    co_return boost::system::result<void>{};
}

asio::awaitable<void> start_browser_server(std::weak_ptr<host::Host> app,
                                           std::shared_ptr<CoreSlot> slot,
                                           std::shared_ptr<ServerStatus> status)
{
    auto const core = co_await slot->core();
    slot.reset();
    if (!core) {
        co_return;
    }
    auto const settings = co_await core->get_settings();
    auto const executor = co_await asio::this_coro::executor;
    auto acceptor = tcp::acceptor{executor};
    if (auto opened = listen_on(acceptor, settings.browser_integration_port); !opened) {
        CV_LOG_ERROR(StateLogTarget, "Failed to start browser integration server: {}", opened.error().message());
        status->failed(settings.browser_integration_port, opened.error().message());
        co_return;
    }
    auto const bound_port = acceptor.local_endpoint().port();
    status->serving(bound_port);
    auto state = std::make_shared<ServerState const>(ServerState{std::move(app), *core});
    runtime::spawn_detached(executor, serve(std::move(acceptor), std::move(state), bound_port),
                            "browser integration server");
}

} // namespace corvantile::desktop::browser
