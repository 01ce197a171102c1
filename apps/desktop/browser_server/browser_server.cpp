#include "apps/desktop/browser_server/browser_server.hpp"

#include "apps/desktop/browser_server/http_session.hpp"
#include "core/log/log.hpp"
#include "core/runtime/join_error.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>

namespace corvantile::desktop::browser {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

auto constexpr ServerLogTarget = std::string_view{"corvantile_downloader_lib::browser_server"};
auto constexpr StateLogTarget = std::string_view{"corvantile_downloader_lib::state"};

void on_session_end(std::exception_ptr error)
{
    if (!error) {
        return;
    }
    if (auto const ended = runtime::error_of(error); !ended.is_cancelled()) {
        CV_LOG_ERROR(ServerLogTarget, "Browser connection failed: {}", ended.text());
    }
}

boost::system::result<void> open_listener(tcp::acceptor& acceptor, tcp::endpoint const& endpoint)
{
    auto ec = boost::system::error_code{};
    if (acceptor.open(endpoint.protocol(), ec); ec) {
        return ec;
    }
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

} // namespace

asio::awaitable<boost::system::result<void>> start_server(BrowserServer server, ListeningFn on_listening)
{
    auto const executor = co_await asio::this_coro::executor;
    auto const state = std::make_shared<ServerState const>(ServerState{std::move(server.app), std::move(server.core)});
    auto const endpoint = tcp::endpoint{asio::ip::address_v4::loopback(), server.port};
    CV_LOG_INFO(ServerLogTarget, "Browser integration server starting on http://{}:{}", endpoint.address().to_string(),
                endpoint.port());
    auto acceptor = tcp::acceptor{executor};
    if (auto opened = open_listener(acceptor, endpoint); !opened) {
        co_return opened;
    }
    auto const bound_port = acceptor.local_endpoint().port();
    if (on_listening) {
        on_listening(bound_port);
    }
    for (;;) {
        auto connection_strand = asio::make_strand(executor);
        auto [accepted, socket] =
            co_await acceptor.async_accept(connection_strand, asio::as_tuple(asio::use_awaitable));
        if (accepted == asio::error::operation_aborted) {
            co_return boost::system::result<void>{};
        }
        if (accepted) {
            continue;
        }
        asio::co_spawn(connection_strand, http_session(std::move(socket), state, bound_port), on_session_end);
    }
}

asio::awaitable<void>
run_browser_server(std::weak_ptr<host::Host> app, std::shared_ptr<CoreSlot> slot, ListeningFn on_listening)
{
    auto server = BrowserServer{std::move(app), {}, 0};
    {
        auto guard = co_await slot->lock.read();
        if (!slot->core) {
            co_return;
        }
        auto const settings = co_await slot->core->get_settings();
        server.port = settings.browser_integration_port;
        server.core = *slot->core;
    }
    slot.reset();
    auto const served = co_await start_server(std::move(server), std::move(on_listening));
    if (!served) {
        CV_LOG_ERROR(StateLogTarget, "Failed to start browser integration server: {}", served.error().message());
    }
}

} // namespace corvantile::desktop::browser
