#pragma once

#include "core/http/client.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvantile::test {

// Byte i is i % 251: a prime period, so a body with bytes lost, repeated or shifted no longer matches.
[[nodiscard]] std::string numbered_bytes(std::size_t size);

// A whole response, body included, or how far it got before its error.
struct Fetched
{
    unsigned status = 0;
    http::Headers headers;
    std::string final_url;
    std::string body;
    std::optional<http::Error> body_error; // set when reading the body failed after `body` had arrived
};

// Sends `request` and reads the body to its end in reads of at most `read_size` bytes.
boost::asio::awaitable<http::Result<Fetched>>
fetch(http::Client client, http::Request request, std::size_t read_size = 16 * 1024);

// Reads the rest of a body into `body`; the error that ended it, if any.
boost::asio::awaitable<std::optional<http::Error>>
read_to_end(http::Response& response, std::string& body, std::size_t read_size = 16 * 1024);

// Sleeps on the calling coroutine's executor.
boost::asio::awaitable<void> sleep_for(std::chrono::milliseconds duration);

// A test server, an io_context run by the test's thread, and clients with the test server's CA.
class ClientNetFixture : public ::testing::Test
{
protected:
    template<class T>
    T run(boost::asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds{20})
    {
        return run_async(io_, std::move(task), limit);
    }

    // A client with the given options; fails the test when it cannot be built.
    http::Client make_client(http::ClientOptions options = {});
    http::Result<Fetched> get(http::Client const& client, http::Request request);
    http::Result<Fetched> get(std::string url);

    HttpTestServer& server() { return server_; }
    boost::asio::io_context& io() { return io_; }

private:
    // The environment is cleared before any client reads it and restored after the last is gone.
    ScopedEnvironment environment_{{}};
    HttpTestServer server_;
    boost::asio::io_context io_;
};

} // namespace corvantile::test
