/*
 * Sends a request and gathers the whole response as plain data for a test to inspect. The get
 * helpers pass a client by value to the fetch coroutine and run it on the fixture's io_context;
 * fetch sends, copies the status and headers, then drains the body. An error before the headers
 * becomes the returned error, while one during the body is kept beside the bytes that came before
 * it.
 */
#include "tests/http/client_fixture.hpp"

#include "tests/support/test_certificates.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

namespace corvantile::test {

namespace asio = boost::asio;

std::string numbered_bytes(std::size_t size)
{
    auto bytes = std::string(size, '\0');
    for (auto i = std::size_t{0}; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

asio::awaitable<std::optional<http::Error>>
read_to_end(http::Response& response, std::string& body, std::size_t read_size)
{
    auto buffer = std::vector<std::byte>(read_size);
    for (;;) {
        auto const count = co_await response.read(std::span{buffer});
        if (!count) {
            co_return count.error();
        }
        // A successful read of zero bytes is the end of the body, not a pause.
        if (*count == 0) {
            co_return std::nullopt;
        }
        body.append(reinterpret_cast<char const*>(buffer.data()), *count);
    }
}

asio::awaitable<http::Result<Fetched>> fetch(http::Client client, http::Request request, std::size_t read_size)
{
    auto response = co_await client.send(std::move(request));
    if (!response) {
        co_return response.error();
    }
    auto fetched = Fetched{};
    fetched.status = response->status();
    fetched.headers = response->headers();
    fetched.final_url = response->final_url();
    fetched.body_error = co_await read_to_end(*response, fetched.body, read_size);
    co_return fetched;
}

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration)
{
    auto timer = asio::steady_timer{co_await asio::this_coro::executor, duration};
    co_await timer.async_wait(asio::use_awaitable);
}

http::Client ClientNetFixture::make_client(http::ClientOptions options)
{
    // A CA file chosen by the test is kept.
    if (!options.extra_ca_file) {
        options.extra_ca_file = shared_test_ca_file();
    }
    auto client = http::Client::create(std::move(options));
    if (!client) {
        // Recording the failure does not leave the function, and there is no client to return,
        // hence the throw.
        ADD_FAILURE() << "client not built: " << client.error().message;
        throw std::runtime_error(client.error().message);
    }
    return std::move(*client);
}

http::Result<Fetched> ClientNetFixture::get(http::Client const& client, http::Request request)
{
    return run(fetch(client, std::move(request)));
}

http::Result<Fetched> ClientNetFixture::get(std::string url)
{
    auto request = http::Request{};
    request.url = std::move(url);
    // The temporary client lives until the inner get has returned, so the body is read before it
    // goes.
    return get(make_client(), std::move(request));
}

} // namespace corvantile::test
