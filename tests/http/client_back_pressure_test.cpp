#include "core/http/client.hpp"
#include "tests/http/client_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace corvantile::test {
namespace {

using namespace std::chrono_literals;

class ClientBackPressureNet : public ClientNetFixture
{
protected:
    static auto constexpr BufferBytes = http::ClientOptions::MinBodyBufferBytes;

    // Serves `body` at /big; a client with the smallest body buffer, and the request for it.
    std::pair<http::Client, http::Request> serve_big(std::string const& body)
    {
        server().serve("/big", Resource::bytes(body));
        auto options = http::ClientOptions{};
        options.body_buffer_bytes = BufferBytes;
        auto request = http::Request{};
        request.url = server().url("/big");
        return {make_client(std::move(options)), std::move(request)};
    }
};

// A reader that falls behind holds the transfer back instead of making the client buffer the body, and the bytes
// survive every pause and resume in order.
TEST_F(ClientBackPressureNet, ASlowReaderHoldsTheTransferBackAndLosesNothing)
{
    auto const body = numbered_bytes(16 * 1024 * 1024 + 3);
    auto const [client, big] = serve_big(body);

    auto const read_slowly = [](http::Client via, http::Request request) -> boost::asio::awaitable<Fetched> {
        auto response = co_await via.send(std::move(request));
        EXPECT_TRUE(response);
        auto fetched = Fetched{};
        // Odd sizes, so that reads end at every offset of the ring.
        auto chunk = std::vector<std::byte>(10'007);
        auto const first = co_await response->read(std::span{chunk}.first(1000));
        EXPECT_TRUE(first);
        fetched.body.append(reinterpret_cast<char const*>(chunk.data()), first ? *first : 0);
        // Loopback moves the whole body in far less than this, were it not held back.
        co_await sleep_for(300ms);
        EXPECT_LE(response->received_bytes(), fetched.body.size() + BufferBytes);
        fetched.body_error = co_await read_to_end(*response, fetched.body, chunk.size());
        co_return fetched;
    };
    auto const fetched = run(read_slowly(client, big));

    EXPECT_FALSE(fetched.body_error) << fetched.body_error->message;
    EXPECT_TRUE(fetched.body == body) << fetched.body.size() << " of " << body.size() << " bytes, or not in order";
    EXPECT_EQ(server().accepted_connections(), 1U);
}

// Bytes lent by peek() keep their room in the client's buffer until they are consumed: a reader that holds them
// holds the transfer back, and partial consumes lend the rest again, in order, to the end of the body.
TEST_F(ClientBackPressureNet, PeekedBytesHoldTheTransferBackUntilConsumed)
{
    auto const body = numbered_bytes(4 * 1024 * 1024 + 5);
    auto const [client, big] = serve_big(body);

    auto const peek_slowly = [](http::Client via, http::Request request) -> boost::asio::awaitable<Fetched> {
        auto response = co_await via.send(std::move(request));
        EXPECT_TRUE(response);
        auto fetched = Fetched{};
        auto const first = co_await response->peek();
        EXPECT_TRUE(first && !first->empty());
        // The view is held, not consumed: loopback would move the whole body in this time, were it not held back.
        co_await sleep_for(300ms);
        EXPECT_LE(response->received_bytes(), BufferBytes);
        EXPECT_EQ(response->buffered_bytes(), response->received_bytes()) << "peeked bytes are still held";
        // Odd shares of each view, so that consumes end at every offset of the buffer.
        for (auto step = std::size_t{0};; ++step) {
            auto const lent = co_await response->peek();
            if (!lent) {
                fetched.body_error = lent.error();
                break;
            }
            if (lent->empty()) {
                break;
            }
            auto const taken = std::min(lent->size(), std::size_t{1} + (step * 7919) % 20'011);
            fetched.body.append(reinterpret_cast<char const*>(lent->data()), taken);
            response->consume(taken);
        }
        co_return fetched;
    };
    auto const fetched = run(peek_slowly(client, big));

    EXPECT_FALSE(fetched.body_error) << fetched.body_error->message;
    EXPECT_TRUE(fetched.body == body) << fetched.body.size() << " of " << body.size() << " bytes, or not in order";
}

} // namespace
} // namespace corvantile::test
