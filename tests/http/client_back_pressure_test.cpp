#include "core/http/client.hpp"
#include "tests/http/client_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using namespace std::chrono_literals;

using BodyError = std::optional<http::Error>;

// One way of taking a body: the first bytes (the count taken out of the client's buffer), then the rest.
struct BodyReader
{
    char const* name;
    boost::asio::awaitable<std::size_t> (*take_first)(http::Response& response, std::string& body);
    boost::asio::awaitable<BodyError> (*take_rest)(http::Response& response, std::string& body);
};

// Odd sizes, so that reads end at every offset of the buffer.
auto constexpr ReadBytes = std::size_t{10'007};

boost::asio::awaitable<std::size_t> read_first(http::Response& response, std::string& body)
{
    auto chunk = std::vector<std::byte>(1000);
    auto const count = co_await response.read(std::span{chunk});
    EXPECT_TRUE(count);
    body.append(reinterpret_cast<char const*>(chunk.data()), count ? *count : 0);
    co_return count ? *count : 0;
}

boost::asio::awaitable<BodyError> read_rest(http::Response& response, std::string& body)
{
    co_return co_await read_to_end(response, body, ReadBytes);
}

// Peeked bytes stay in the buffer: none are taken out.
boost::asio::awaitable<std::size_t> peek_first(http::Response& response, std::string& /*body*/)
{
    auto const lent = co_await response.peek();
    EXPECT_TRUE(lent && !lent->empty());
    co_return std::size_t{0};
}

// Odd shares of each view, so that consumes end at every offset of the buffer and the rest is lent again.
boost::asio::awaitable<BodyError> peek_rest(http::Response& response, std::string& body)
{
    for (auto step = std::size_t{0};; ++step) {
        auto const lent = co_await response.peek();
        if (!lent) {
            co_return lent.error();
        }
        if (lent->empty()) {
            co_return std::nullopt;
        }
        auto const taken = std::min(lent->size(), std::size_t{1} + (step * 7919) % 20'011);
        body.append(reinterpret_cast<char const*>(lent->data()), taken);
        response.consume(taken);
    }
}

class ClientBackPressureNet : public ClientNetFixture
{};

// A reader that falls behind holds the transfer back instead of making the client buffer the body, and the bytes
// survive every pause and resume in order: whether it copies them out (read) or holds them where they lie until
// it consumes them (peek).
TEST_F(ClientBackPressureNet, ASlowReaderHoldsTheTransferBackAndLosesNothing)
{
    auto constexpr BufferBytes = http::ClientOptions::MinBodyBufferBytes;
    auto const body = numbered_bytes(16 * 1024 * 1024 + 3);
    server().serve("/big", Resource::bytes(body));

    for (auto const& reader :
         {BodyReader{"read", &read_first, &read_rest}, BodyReader{"peek", &peek_first, &peek_rest}}) {
        SCOPED_TRACE(reader.name);
        auto options = http::ClientOptions{};
        options.body_buffer_bytes = BufferBytes;
        auto const client = make_client(std::move(options));
        auto request = http::Request{};
        request.url = server().url("/big");
        auto const connections_before = server().accepted_connections();

        auto const read_slowly = [](http::Client via, http::Request big,
                                    BodyReader how) -> boost::asio::awaitable<Fetched> {
            auto response = co_await via.send(std::move(big));
            EXPECT_TRUE(response);
            auto fetched = Fetched{};
            auto const taken = co_await how.take_first(*response, fetched.body);
            // Loopback moves the whole body in far less than this, were it not held back.
            co_await sleep_for(300ms);
            EXPECT_LE(response->received_bytes(), taken + BufferBytes);
            EXPECT_EQ(response->buffered_bytes(), response->received_bytes() - taken);
            fetched.body_error = co_await how.take_rest(*response, fetched.body);
            co_return fetched;
        };
        auto const fetched = run(read_slowly(client, request, reader));

        EXPECT_FALSE(fetched.body_error) << fetched.body_error->message;
        EXPECT_TRUE(fetched.body == body) << fetched.body.size() << " of " << body.size() << " bytes, or not in order";
        EXPECT_EQ(server().accepted_connections() - connections_before, 1U);
    }
}

} // namespace
} // namespace corvantile::test
