/*
 * Checks that a transfer ended early closes its connection, and that finished transfers share one
 * pooled connection while parallel ones open their own. A cancel test runs a small coroutine
 * against the local server, where either the response goes out of scope or a timer wins, then
 * hands the same client to a shared check that watches the server's connection counts. The
 * coroutines are captureless lambdas that take the client and request by value, so their frames
 * own what they use across suspensions.
 */
#include "core/http/client.hpp"
#include "tests/http/client_fixture.hpp"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <chrono>
#include <string>
#include <variant>

namespace corvantile::test {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
using http::ErrorKind;

class ClientCancelNet : public ClientNetFixture
{
protected:
    void SetUp() override
    {
        // Far more than the client buffers, and never finished: the transfer is still running when it is dropped.
        server().serve("/endless", Resource::bytes(numbered_bytes(8 * 1024 * 1024)).stall_after(2 * 1024 * 1024));
        server().serve("/small", Resource::bytes("small"));
    }

    http::Request request_for(std::string const& path)
    {
        auto request = http::Request{};
        request.url = server().url(path);
        return request;
    }

    // After a cancelled transfer: its connection is closed at once, and the next request needs a new one.
    void expect_connection_closed_and_not_reused(http::Client const& client)
    {
        EXPECT_TRUE(server().wait_for_open_connections(0, 3s)) << "the cancelled transfer's connection stays open";
        // A baseline taken after the old connection has closed and before the next request: if one
        // connection was accepted so far, the request below must bring the count to 2.
        auto const accepted = server().accepted_connections();
        auto const next = get(client, request_for("/small"));
        // A failed ASSERT leaves this helper but not the test that called it, so the tests call
        // the helper last.
        ASSERT_TRUE(next) << next.error().message;
        EXPECT_EQ(next->body, "small");
        EXPECT_EQ(server().accepted_connections(), accepted + 1);
    }
};

TEST_F(ClientCancelNet, DroppingAResponseMidBodyClosesItsConnection)
{
    auto const client = make_client();
    auto const read_some_and_drop = [](http::Client via, http::Request request) -> boost::asio::awaitable<void> {
        auto response = co_await via.send(std::move(request));
        EXPECT_TRUE(response);
        // Far less than the server sends before it stalls, so the response is dropped with data
        // still to come. It dies with the coroutine's locals, before run returns.
        auto buffer = std::vector<std::byte>(1000);
        auto const count = co_await response->read(std::span{buffer});
        EXPECT_TRUE(count && *count > 0);
    };

    run(read_some_and_drop(client, request_for("/endless")));

    expect_connection_closed_and_not_reused(client);
}

TEST_F(ClientCancelNet, DroppingAnUnreadResponseEndsTheTransfer)
{
    // The link probe's one-byte request is dropped without reading; so is this one, whose body would go on.
    auto const client = make_client();
    auto const send_and_drop = [](http::Client via, http::Request request) -> boost::asio::awaitable<unsigned> {
        auto response = co_await via.send(std::move(request));
        co_return response ? response->status() : 0U;
    };
    auto request = request_for("/endless");
    // An open-ended range from byte 0 covers the whole body, yet is answered with 206 instead of
    // 200.
    request.headers = {{"Range", "bytes=0-"}};

    EXPECT_EQ(run(send_and_drop(client, request)), 206U);

    expect_connection_closed_and_not_reused(client);
}

TEST_F(ClientCancelNet, CancellingTheReadingCoroutineEndsTheTransfer)
{
    auto const client = make_client();
    auto const read_until_cancelled = [](http::Client via,
                                         http::Request request) -> boost::asio::awaitable<std::optional<http::Error>> {
        auto response = co_await via.send(std::move(request));
        EXPECT_TRUE(response);
        // Declared outside the raced read, so the bytes that came before the cancellation can
        // still be counted.
        auto body = std::string{};
        // The server stalls after 2 MiB: the read waits for data when the timer wins and cancels it.
        auto const outcome = co_await (read_to_end(*response, body) || sleep_for(500ms));
        // Index 1 is the timer. Index 0 would mean that the read ended first, even with an error,
        // since read_to_end returns its errors as values.
        EXPECT_EQ(outcome.index(), 1U) << "the body should still be waiting for data";
        // Half of the 2 MiB that are sent, which leaves room for bytes not yet read when the timer
        // fires.
        EXPECT_GE(body.size(), 1024U * 1024U);
        auto buffer = std::vector<std::byte>(10);
        auto const after = co_await response->read(std::span{buffer});
        // An empty result means that the late read succeeded, which the test counts as a failure.
        co_return after ? std::nullopt : std::optional<http::Error>{after.error()};
    };

    auto const after = run(read_until_cancelled(client, request_for("/endless")));

    ASSERT_TRUE(after) << "a read after the cancellation must fail";
    EXPECT_EQ(after->kind, ErrorKind::Cancelled);
    expect_connection_closed_and_not_reused(client);
}

TEST_F(ClientCancelNet, CancellingWhileWaitingForTheHeadersEndsTheRequest)
{
    // The server answers after 5 s and then finds the connection gone; a transfer that had kept it (running or
    // pooled) would leave it open.
    server().serve("/late", Resource::bytes("late").delay_headers(5s));
    auto const client = make_client();
    auto const send_until_cancelled = [](http::Client via, http::Request request) -> boost::asio::awaitable<bool> {
        // The operator cancels the losing side and then waits for it to finish, so a send that
        // ignored its cancellation would hold this line until the headers came after 5 s, past the
        // 3 s bound below.
        auto const outcome = co_await (via.send(std::move(request)) || sleep_for(300ms));
        co_return outcome.index() == 1;
    };

    auto const start = std::chrono::steady_clock::now();
    EXPECT_TRUE(run(send_until_cancelled(client, request_for("/late"))));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "the send did not end at its cancellation";

    // Has to outlast the 5 s header delay; the 3 s wait in the shared check could run out before
    // the server looks at the connection again.
    EXPECT_TRUE(server().wait_for_open_connections(0, 10s)) << "the cancelled request's connection stays open";
    expect_connection_closed_and_not_reused(client);
}

class ClientPoolNet : public ClientNetFixture
{};

TEST_F(ClientPoolNet, SequentialRequestsReuseOneConnection)
{
    server().serve("/a", Resource::bytes(numbered_bytes(70'000)));
    server().serve("/b", Resource::bytes("b").chunked());
    auto const client = make_client();

    // Three rounds of two requests make the six expected below: HEAD then GET for /a, GET twice
    // for /b. Reuse thus has to work after a response without a body, one of 70'000 bytes and a
    // chunked one.
    for (auto const* path : {"/a", "/b", "/a"}) {
        auto request = http::Request{};
        request.url = server().url(path);
        request.method = path[1] == 'b' ? http::Method::Get : http::Method::Head;
        ASSERT_TRUE(get(client, request)) << path;
        auto again = request;
        again.method = http::Method::Get;
        ASSERT_TRUE(get(client, again)) << path;
    }

    EXPECT_EQ(server().accepted_connections(), 1U);
    auto const requests = server().requests();
    ASSERT_EQ(requests.size(), 6U);
    for (auto const& request : requests) {
        EXPECT_EQ(request.connection, requests.front().connection);
    }
}

TEST_F(ClientPoolNet, ParallelRequestsUseSeparateConnections)
{
    // 8 KiB at 16 KiB/s takes about half a second, long enough for the two fetches started
    // together to overlap.
    server().serve("/slow", Resource::bytes(numbered_bytes(8 * 1024)).slow(16 * 1024));
    auto const client = make_client();
    auto const both = [](http::Client via, std::string url) -> boost::asio::awaitable<bool> {
        auto request = http::Request{};
        request.url = std::move(url);
        auto const [first, second] = co_await (fetch(via, request) && fetch(via, request));
        co_return first&& second && !first->body_error && !second->body_error;
    };

    EXPECT_TRUE(run(both(client, server().url("/slow"))));

    EXPECT_EQ(server().peak_connections(), 2U);
}

} // namespace
} // namespace corvantile::test
