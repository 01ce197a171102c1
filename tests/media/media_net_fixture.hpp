#pragma once

#include "core/http/client.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/run_async.hpp"
#include "types/core_error.hpp"

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace corvantile::test {

// A whole response as a test looks at it.
struct FetchedBody
{
    unsigned status = 0;
    std::string body;
};

// A loopback test server, an io_context run by the test's thread, and a client like the one a streaming download
// builds (the program's User-Agent, no time limits) that ignores the machine's proxy settings.
class MediaNetFixture : public ::testing::Test
{
protected:
    MediaNetFixture();

    template<class T>
    T run(boost::asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds{30})
    {
        return run_async(io_, std::move(task), limit);
    }

    // Replaces the server with one that also serves the files under `root`.
    void serve_folder(std::filesystem::path const& root);

    [[nodiscard]] HttpTestServer& server() { return *server_; }
    [[nodiscard]] http::Client const& client() const { return client_; }

    // GET of `url` with the fixture's client; fails the test when it cannot be sent or read.
    [[nodiscard]] FetchedBody get(std::string const& url);

private:
    std::unique_ptr<HttpTestServer> server_;
    // Before the client: the client's transfer thread may still post completions here until it is gone.
    boost::asio::io_context io_;
    http::Client client_;
};

// The display text of a reader's error, or "ok".
template<class T>
std::string error_text(types::Result<T> const& result)
{
    return result ? std::string{"ok"} : types::to_string(result.error());
}

} // namespace corvantile::test
