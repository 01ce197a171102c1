/*
 * Runs real HTTP requests for media tests and hands back whole responses. The constructor starts a
 * server and builds the client; get() passes a copy of that client to fetch_body and drives the
 * coroutine through run() on the fixture's io_context. Client errors leave as exceptions, while a
 * status such as 404 is an ordinary result for the test to check.
 */
#include "tests/media/media_net_fixture.hpp"

#include "core/http/default_client.hpp"

#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

namespace corvantile::test {
namespace {

http::Client make_client()
{
    auto options = http::add_default_user_agent(http::ClientOptions{});
    options.proxy = http::ProxySettings{.mode = "none"};
    auto client = http::Client::create(std::move(options));
    if (!client) {
        throw std::runtime_error(client.error().message);
    }
    return std::move(*client);
}

boost::asio::awaitable<FetchedBody> fetch_body(http::Client client, std::string url)
{
    auto request = http::Request{};
    request.url = std::move(url);
    auto response = co_await client.send(std::move(request));
    if (!response) {
        throw std::runtime_error(response.error().message);
    }
    auto fetched = FetchedBody{};
    fetched.status = response->status();
    auto buffer = std::vector<std::byte>(64 * 1024);
    for (;;) {
        auto const count = co_await response->read(std::span{buffer});
        if (!count) {
            throw std::runtime_error(count.error().message);
        }
        if (*count == 0) {
            break;
        }
        // A read may fill only part of the buffer, so exactly the reported count is appended; a
        // count of zero ends the body.
        fetched.body.append(reinterpret_cast<char const*>(buffer.data()), *count);
    }
    co_return fetched;
}

} // namespace

MediaNetFixture::MediaNetFixture()
    : server_(std::make_unique<HttpTestServer>())
    , client_(make_client())
{}

void MediaNetFixture::serve_folder(std::filesystem::path const& root)
{
    // Destroys the old server before the new one is built, since assignment alone would have both
    // alive for a moment. References taken from server() earlier dangle afterwards.
    server_.reset();
    server_ = std::make_unique<HttpTestServer>(HttpTestServer::Options{.root = root});
}

FetchedBody MediaNetFixture::get(std::string const& url)
{
    return run(fetch_body(client_, url));
}

} // namespace corvantile::test
