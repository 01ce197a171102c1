/*
 * Checks the client's two time limits against a server that stalls, trickles, delays its headers
 * or redirects. The response limit covers the time until the final headers, and the stall limit
 * covers silence during the body but not the time in which a slow reader holds the transfer back.
 * The tests build clients with both limits at 400 ms, then compare the error kind, the bytes
 * delivered and often the elapsed time. Upper time bounds are generous, to allow for a busy
 * machine.
 */
#include "core/http/client.hpp"
#include "tests/http/client_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace corvantile::test {
namespace {

using namespace std::chrono_literals;
using http::ErrorKind;
using SteadyClock = std::chrono::steady_clock;

// Short limits keep the tests quick; the slow bodies below last several times the limit, so a limit that
// counted the whole body (or the time paused for the reader) would fail them.
auto constexpr StallLimit = 400ms;
auto constexpr ResponseLimit = 400ms;

class ClientTimeLimitNet : public ClientNetFixture
{
protected:
    http::Client limited_client(std::size_t buffer_bytes = http::ClientOptions::DefaultBodyBufferBytes)
    {
        auto options = http::ClientOptions{};
        options.response_timeout = ResponseLimit;
        options.stall_timeout = StallLimit;
        options.body_buffer_bytes = buffer_bytes;
        return make_client(std::move(options));
    }

    http::Request request_for(std::string const& path)
    {
        auto request = http::Request{};
        request.url = server().url(path);
        return request;
    }
};

TEST_F(ClientTimeLimitNet, AStalledBodyFailsWithinTheStallLimitAfterItsBytes)
{
    auto const body = numbered_bytes(200'000);
    // The server sends 5'000 of the 200'000 bytes and falls silent; the client must deliver those
    // before it reports the timeout.
    server().serve("/stall", Resource::bytes(body).stall_after(5'000));

    auto const start = SteadyClock::now();
    auto const fetched = get(limited_client(), request_for("/stall"));
    auto const elapsed = SteadyClock::now() - start;

    ASSERT_TRUE(fetched) << fetched.error().message;
    // Comparing inside EXPECT_TRUE keeps the bodies out of the failure output.
    EXPECT_TRUE(fetched->body == body.substr(0, 5'000));
    ASSERT_TRUE(fetched->body_error);
    EXPECT_EQ(fetched->body_error->kind, ErrorKind::Timeout) << fetched->body_error->message;
    // A failure before 400 ms would come from something other than the stall limit.
    EXPECT_GE(elapsed, StallLimit);
    EXPECT_LT(elapsed, StallLimit + 3s);
    EXPECT_TRUE(server().wait_for_open_connections(0)) << "the stalled connection is closed";
}

TEST_F(ClientTimeLimitNet, ASlowButSteadyBodyMayTakeLongerThanBothLimits)
{
    // 48 KiB at 32 KiB/s: about 1.5 s, in slices 1/20 s apart.
    auto const body = numbered_bytes(48 * 1024);
    // At about 1.6 KiB every 50 ms, no gap comes near the 400 ms stall limit, though the whole
    // body takes longer than both limits together.
    server().serve("/slow", Resource::bytes(body).slow(32 * 1024));

    auto const start = SteadyClock::now();
    auto const fetched = get(limited_client(), request_for("/slow"));

    ASSERT_TRUE(fetched) << fetched.error().message;
    // The message is evaluated just when the check fails, that is, when there is an error to
    // dereference.
    EXPECT_FALSE(fetched->body_error) << fetched->body_error->message;
    EXPECT_TRUE(fetched->body == body);
    EXPECT_GT(SteadyClock::now() - start, 2 * StallLimit);
}

TEST_F(ClientTimeLimitNet, TimeHeldBackByASlowReaderDoesNotCount)
{
    // Three times the client's buffer: the transfer is paused while the reader sleeps.
    auto const buffer = http::ClientOptions::MinBodyBufferBytes;
    auto const body = numbered_bytes(3 * buffer);
    server().serve("/big", Resource::bytes(body));
    auto const reader = limited_client(buffer);

    auto const slow_read = [](http::Client via, http::Request request) -> boost::asio::awaitable<Fetched> {
        auto response = co_await via.send(std::move(request));
        EXPECT_TRUE(response);
        auto fetched = Fetched{};
        fetched.status = response->status();
        auto chunk = std::vector<std::byte>(buffer);
        for (;;) {
            // Each sleep is longer than the stall limit.
            co_await sleep_for(StallLimit + 200ms);
            auto const count = co_await response->read(std::span{chunk});
            if (!count) {
                fetched.body_error = count.error();
                break;
            }
            if (*count == 0) {
                break;
            }
            fetched.body.append(reinterpret_cast<char const*>(chunk.data()), *count);
            // The client may be at most one buffer ahead of what the reader has taken. Without the
            // pause it could receive the whole body, three buffers, during the first sleep.
            EXPECT_LE(response->received_bytes(), fetched.body.size() + buffer);
        }
        co_return fetched;
    };
    // Each read costs a sleep of 600 ms and may return less than a full buffer, so the number of
    // rounds is open and the default limit of 20 s could be too short.
    auto const fetched = run(slow_read(reader, request_for("/big")), 60s);

    EXPECT_FALSE(fetched.body_error) << fetched.body_error->message;
    EXPECT_TRUE(fetched.body == body) << fetched.body.size() << " bytes";
}

TEST_F(ClientTimeLimitNet, TheResponseLimitCoversTheWaitForHeaders)
{
    server().serve("/late", Resource::bytes("late").delay_headers(3s));

    auto const start = SteadyClock::now();
    auto const fetched = get(limited_client(), request_for("/late"));
    auto const elapsed = SteadyClock::now() - start;

    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::Timeout) << fetched.error().message;
    EXPECT_GE(elapsed, ResponseLimit);
    // Below the 3 s header delay, so the client must have given up before the server answered.
    EXPECT_LT(elapsed, 2500ms);
    EXPECT_TRUE(server().wait_for_open_connections(0));
}

TEST_F(ClientTimeLimitNet, TheResponseLimitCoversAllRedirectsUntilTheFinalHeaders)
{
    // Each hop answers well within the limit; together they do not.
    server().on_any_request([](RecordedRequest const& request, std::size_t) -> std::optional<Resource> {
        // The path carries the hop number: "/0" redirects to "/1", that to "/2", and so on without
        // end.
        auto const hop = std::stoi(request.path().substr(1));
        auto next = Resource::redirect("/" + std::to_string(hop + 1));
        // Two hops take 300 ms and the third would end at 450 ms, past the 400 ms limit. A limit
        // restarted at each hop would not fire.
        return next.delay_headers(150ms);
    });

    auto const fetched = get(limited_client(), request_for("/0"));

    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::Timeout) << fetched.error().message;
    // About three requests fit into the limit; the bound leaves some slack.
    EXPECT_LT(server().requests().size(), 6U);
}

} // namespace
} // namespace corvantile::test
