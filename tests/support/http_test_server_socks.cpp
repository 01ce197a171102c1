/*
 * Speaks the server side of a SOCKS5 handshake on an accepted socket, then turns the connection
 * into a tunnel. The steps must run in protocol order: agree on a method, read the request, record
 * its target, check that it is loopback, connect, reply, relay. Every step reads exactly the bytes
 * it needs, so nothing sent after the request is swallowed before the relay starts. A step that
 * fails ends the coroutine early, after a reply code once the greeting has succeeded.
 */
#include "tests/support/http_test_server_socks.hpp"

#include "tests/support/http_test_server_proxy.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace corvantile::test::detail {
namespace {

// Makes an operation return its error code beside the result instead of throwing, so a client that
// hangs up is an ordinary outcome here.
auto constexpr use_tuple = net::as_tuple(net::use_awaitable);

auto constexpr Version = std::uint8_t{5};
auto constexpr NoAuthentication = std::uint8_t{0};
auto constexpr NoAcceptableMethod = std::uint8_t{0xFF};
auto constexpr ConnectCommand = std::uint8_t{1};
auto constexpr IPv4Address = std::uint8_t{1};
auto constexpr DomainName = std::uint8_t{3};

enum class Reply : std::uint8_t
{
    Succeeded = 0,
    NotAllowed = 2,
    ConnectionRefused = 5,
    CommandNotSupported = 7,
    AddressTypeNotSupported = 8,
};

struct Target
{
    std::string host;
    std::uint16_t port = 0;
};

template<std::size_t Size>
net::awaitable<std::optional<std::array<std::uint8_t, Size>>> read_bytes(tcp::socket& client)
{
    auto bytes = std::array<std::uint8_t, Size>{};
    auto const [ec, read] = co_await net::async_read(client, net::buffer(bytes), use_tuple);
    // A client that closes before Size bytes have arrived lands here too, so callers never see a
    // partly filled array.
    if (ec) {
        co_return std::nullopt;
    }
    co_return bytes;
}

net::awaitable<bool> write_bytes(tcp::socket& client, std::span<std::uint8_t const> bytes)
{
    auto const [ec, written] = co_await net::async_write(client, net::buffer(bytes.data(), bytes.size()), use_tuple);
    co_return !ec;
}

// The bound address in the reply is always 0.0.0.0:0; clients do not use it for CONNECT.
net::awaitable<bool> send_reply(tcp::socket& client, Reply reply)
{
    // Four of the ten bytes are named; the other six are value-initialized to zero and form the
    // address and port.
    auto const bytes = std::array<std::uint8_t, 10>{Version, static_cast<std::uint8_t>(reply), 0, IPv4Address};
    co_return co_await write_bytes(client, bytes);
}

// The greeting: the version and the offered methods; no authentication must be among them.
net::awaitable<bool> agree_on_no_authentication(tcp::socket& client)
{
    auto const head = co_await read_bytes<2>(client);
    if (!head || (*head)[0] != Version) {
        co_return false;
    }
    // The count is one byte, so 255 slots hold the longest list. A count of 0 reads nothing, finds
    // nothing and ends in a refusal.
    auto methods = std::array<std::uint8_t, 255>{};
    auto const [ec, read] = co_await net::async_read(client, net::buffer(methods, (*head)[1]), use_tuple);
    auto const offered = !ec && std::find(methods.begin(), methods.begin() + (*head)[1], NoAuthentication) !=
                                    methods.begin() + (*head)[1];
    auto const choice = std::array<std::uint8_t, 2>{Version, offered ? NoAuthentication : NoAcceptableMethod};
    // The choice is written even when it is a refusal, so the client learns why the connection
    // ends. Both a failed write and a missing offer yield false.
    co_return co_await write_bytes(client, choice) && offered;
}

// The CONNECT request's target, or the reply that refuses the request.
net::awaitable<std::optional<Target>> read_connect_request(tcp::socket& client, Reply& refusal)
{
    // Stands for every early exit below except an unknown address type, which sets its own code.
    refusal = Reply::CommandNotSupported;
    auto const head = co_await read_bytes<4>(client); // version, command, reserved, address type
    if (!head || (*head)[0] != Version) {
        co_return std::nullopt;
    }
    auto target = Target{};
    if ((*head)[3] == IPv4Address) {
        auto const address = co_await read_bytes<4>(client);
        if (!address) {
            co_return std::nullopt;
        }
        target.host = net::ip::address_v4{*address}.to_string();
    } else if ((*head)[3] == DomainName) {
        auto const length = co_await read_bytes<1>(client);
        if (!length) {
            co_return std::nullopt;
        }
        target.host.resize((*length)[0]);
        if (auto const [ec, read] = co_await net::async_read(client, net::buffer(target.host), use_tuple); ec) {
            co_return std::nullopt;
        }
    } else {
        refusal = Reply::AddressTypeNotSupported;
        co_return std::nullopt;
    }
    auto const port = co_await read_bytes<2>(client);
    // The command is checked only after the address and port are read, so a request with another
    // command is consumed whole before it is refused.
    if (!port || (*head)[1] != ConnectCommand) {
        co_return std::nullopt;
    }
    // The port arrives high byte first: 0x00 0x50 gives 80.
    target.port = static_cast<std::uint16_t>(((*port)[0] << 8U) | (*port)[1]);
    co_return target;
}

} // namespace

net::awaitable<void> serve_socks5(tcp::socket& client, Connection& connection, Recorder& recorder)
{
    if (!co_await agree_on_no_authentication(client)) {
        co_return;
    }
    auto refusal = Reply::Succeeded;
    auto const target = co_await read_connect_request(client, refusal);
    if (!target) {
        co_await send_reply(client, refusal);
        co_return;
    }
    auto record = RecordedRequest{};
    record.method = "CONNECT";
    record.target = target->host + ':' + std::to_string(target->port);
    record.connection = connection.id();
    // Recorded before the loopback check, so refused targets show up in the records as well.
    recorder.record(std::move(record));
    if (!is_loopback_name(target->host)) {
        co_await send_reply(client, Reply::NotAllowed);
        co_return;
    }
    auto upstream = tcp::socket{client.get_executor()};
    // Declared after upstream and therefore destroyed before it, while the socket still exists.
    auto const scope = UpstreamScope{connection, upstream};
    if (!co_await connect_loopback(upstream, target->port)) {
        co_await send_reply(client, Reply::ConnectionRefused);
        co_return;
    }
    if (co_await send_reply(client, Reply::Succeeded)) {
        co_await relay_both_ways(client, upstream, connection);
    }
}

} // namespace corvantile::test::detail
