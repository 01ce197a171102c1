// Clients that send their request a byte at a time: each part of a request has a time limit of its own, so a
// trickle is cut off while the server goes on serving everyone else.

#include "tests/desktop/browser_server_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvantile::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using BrowserSlowClientNet = BrowserServerFixture;

// Sends `at_once` and then `trickled` one byte a second on a fresh connection; how long after the first trickled
// byte the server closed the connection, or nothing when it answered or was still open once every byte was sent.
std::optional<Clock::duration> trickle(std::uint16_t port, std::string const& at_once, std::string const& trickled)
{
    auto const socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0 ||
        ::send(socket, at_once.data(), at_once.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(at_once.size())) {
        ::close(socket);
        return Clock::duration::zero();
    }
    auto const started = Clock::now();
    auto closed = std::optional<Clock::duration>{};
    for (auto const byte : trickled) {
        if (::send(socket, &byte, 1, MSG_NOSIGNAL) != 1) {
            closed = Clock::now() - started;
            break;
        }
        auto ready = pollfd{socket, POLLIN, 0};
        if (::poll(&ready, 1, 1000) > 0) {
            auto first = char{};
            if (::recv(socket, &first, 1, MSG_PEEK) <= 0) {
                closed = Clock::now() - started;
            }
            break; // closed, or answered: the request was whole
        }
    }
    ::close(socket);
    return closed;
}

// Takes about 30 s: the limits are the program's own (10 s for the header, 30 s for the body).
TEST_F(BrowserSlowClientNet, HeaderAndBodySentAByteASecondAreCutWhileOthersAreServed)
{
    auto const host_line = fmt::format("Host: 127.0.0.1:{}\r\n", port);
    auto header = std::async(std::launch::async, [&] {
        return trickle(port, "",
                       "GET /ping HTTP/1.1\r\n" + host_line + "X-Padding: " + std::string(60, 'a') + "\r\n\r\n");
    });
    auto const body_text = std::string{R"({"url":"https://a.example/)"} + std::string(60, 'a') + R"("})";
    auto body = std::async(std::launch::async, [&] {
        return trickle(port,
                       "POST /api/show-dialog HTTP/1.1\r\n" + host_line + "Content-Type: application/json\r\n" +
                           fmt::format("Content-Length: {}\r\n\r\n", body_text.size()),
                       body_text);
    });

    std::this_thread::sleep_for(2s);
    EXPECT_EQ(get("/ping").body, "pong");
    auto const header_cut = header.get();
    EXPECT_EQ(get("/ping").body, "pong");
    auto const body_cut = body.get();
    EXPECT_EQ(get("/ping").body, "pong");

    ASSERT_TRUE(header_cut) << "a header sent a byte a second was never cut";
    EXPECT_GE(*header_cut, 9s);
    EXPECT_LT(*header_cut, 20s);
    ASSERT_TRUE(body_cut) << "a body sent a byte a second was never cut";
    EXPECT_GE(*body_cut, 29s);
    EXPECT_LT(*body_cut, 45s);
    EXPECT_TRUE(host->log().empty()) << "the trickled show-dialog request never reached its route";
}

} // namespace
} // namespace corvantile::test
