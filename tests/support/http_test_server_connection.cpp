/*
 * Stops a connection by setting a flag, closing its sockets and cancelling its timer, so that
 * pending waits in the serving coroutine complete with an error. The registry keeps plain
 * pointers, so a connection has to be removed before it is destroyed.
 */
#include "tests/support/http_test_server_connection.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace corvantile::test::detail {

Connection::Connection(std::uint64_t id, tcp::socket& socket)
    : id_{id}
    , socket_{socket}
    , timer_{socket.get_executor()}
{}

void Connection::abort() noexcept
{
    aborted_ = true;
    auto ec = boost::system::error_code{};
    socket_.close(ec);
    if (upstream_ != nullptr) {
        upstream_->close(ec);
    }
    timer_.cancel();
}

void Connection::close_now() noexcept
{
    auto ec = boost::system::error_code{};
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    socket_.close(ec);
}

net::awaitable<bool> Connection::sleep_until(net::steady_timer::time_point deadline)
{
    if (aborted_) {
        co_return false;
    }
    timer_.expires_at(deadline);
    // The wait's own result is dropped: a timer that has already expired cannot be cancelled, so
    // the flag set by abort decides.
    co_await timer_.async_wait(net::as_tuple(net::use_awaitable));
    co_return !aborted_;
}

void ConnectionRegistry::add(Connection& connection)
{
    connections_.insert(&connection);
    if (stopping_) {
        connection.abort();
    }
}

void ConnectionRegistry::remove(Connection& connection) noexcept
{
    connections_.erase(&connection);
}

void ConnectionRegistry::abort_all() noexcept
{
    stopping_ = true;
    for (auto* const connection : connections_) {
        connection->abort();
    }
}

} // namespace corvantile::test::detail
