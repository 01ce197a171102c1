#pragma once

// Internal to the test server: includes Asio, so keep it out of headers that tests include.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <set>

namespace corvantile::test::detail {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Connection: the stop handle of one accepted connection, owned by the coroutine that serves it.
//
// Aborting closes the client socket and the upstream socket of a proxied request, and ends a pending sleep, so
// that every operation of the coroutine fails at once and the coroutine returns.
//
// Thread safety: use only on the server's io thread.
class Connection
{
public:
    Connection(std::uint64_t id, tcp::socket& socket);

    [[nodiscard]] std::uint64_t id() const noexcept { return id_; }
    [[nodiscard]] bool aborted() const noexcept { return aborted_; }
    void abort() noexcept;
    // Closes the connection after the bytes already written, as a server that gives up mid-body does.
    void close_now() noexcept;
    // The socket to the upstream server while a proxied request or tunnel uses one; nullptr otherwise.
    void set_upstream(tcp::socket* upstream) noexcept { upstream_ = upstream; }
    // Waits until `deadline`; false when the connection was aborted before or meanwhile.
    [[nodiscard]] net::awaitable<bool> sleep_until(net::steady_timer::time_point deadline);

private:
    std::uint64_t id_;
    tcp::socket& socket_;
    tcp::socket* upstream_ = nullptr;
    net::steady_timer timer_;
    bool aborted_ = false;
};

// ConnectionRegistry: the live connections of one server, so that stopping it can abort them all.
//
// Thread safety: use only on the server's io thread.
class ConnectionRegistry
{
public:
    // Adds the connection; one that arrives after abort_all is aborted at once.
    void add(Connection& connection);
    void remove(Connection& connection) noexcept;
    void abort_all() noexcept;

private:
    std::set<Connection*> connections_;
    bool stopping_ = false;
};

} // namespace corvantile::test::detail
