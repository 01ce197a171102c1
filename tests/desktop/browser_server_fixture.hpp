/*
 * Starts a browser server on a core and lets a test drive it over HTTP from its own thread. SetUp
 * creates the core first, because start_server_on hands it to the server coroutine, and keeps the
 * chosen port for get and post. Each server runs on its own strand and is remembered together with
 * a cancellation signal and a future that becomes ready when its coroutine completes. stop_servers
 * fires the signals and waits on those futures, and TearDown does so before the base fixture is
 * taken down.
 */
#pragma once

#include "apps/desktop/browser_server/browser_server.hpp"
#include "core/core_parts.hpp"
#include "core/storage/download_rows.hpp"
#include "tests/desktop/fake_window_host.hpp"
#include "tests/desktop/shell_fixture.hpp"
#include "tests/support/http_test_server_test_client.hpp"
#include "tests/support/wait_for.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <string_view>

namespace corvantile::test {

// A real core in a sandbox and the browser integration server on a free port of 127.0.0.1, with a host that
// has a window "main" and records what it is asked to do.
//
// The servers are stopped (their connections and WebSocket sessions ended) before the runtime.
class BrowserServerFixture : public ShellFixture
{
protected:
    std::optional<core::Core> core;
    std::shared_ptr<WindowHost> host = std::make_shared<WindowHost>();
    std::uint16_t port = 0;

    void SetUp() override
    {
        auto started = run(core::core_init(data_dir, context()));
        ASSERT_TRUE(started) << types::to_string(started.error());
        core = std::move(*started);
        port = start_server_on(0);
        ASSERT_NE(port, 0);
    }

    void TearDown() override
    {
        // EXPECT rather than ASSERT, so that the base TearDown still runs when a server does not
        // end in time.
        EXPECT_TRUE(stop_servers());
        ShellFixture::TearDown();
    }

    // Cancels every server started here; true when each has ended, with its connections, in time.
    bool stop_servers()
    {
        for (auto& server : servers_) {
            // A cancellation signal must not be emitted while the coroutine is using its slot, so
            // the emit is posted to the strand the server runs on.
            boost::asio::post(server.strand,
                              [stop = server.stop] { stop->emit(boost::asio::cancellation_type::terminal); });
        }
        // The servers are waited for in turn, up to 15 s each, stopping at the first that is late.
        // Waiting does not consume a future, so a test may stop the servers itself and TearDown
        // can call this again. With no server started the answer is true.
        return std::all_of(servers_.begin(), servers_.end(), [](RunningServer const& server) {
            return server.ended.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
        });
    }

    // Starts another server on the same core; the port it got, or 0 when it could not bind.
    std::uint16_t start_server_on(std::uint16_t wanted)
    {
        // Shared, because both the listening callback and the completion handler hold this
        // promise, and they outlive this call.
        auto bound = std::make_shared<std::promise<std::uint16_t>>();
        auto listening = bound->get_future();
        auto ended = std::make_shared<std::promise<void>>();
        // The reference holds only until the next emplace_back, which may move the vector's
        // elements.
        auto& server = servers_.emplace_back(RunningServer{boost::asio::make_strand(runtime.executor()),
                                                           std::make_shared<boost::asio::cancellation_signal>(),
                                                           ended->get_future()});
        boost::asio::co_spawn(
            server.strand,
            desktop::browser::start_server(desktop::browser::BrowserServer{host, *core, wanted},
                                           [bound](std::uint16_t got) { bound->set_value(got); }),
            boost::asio::bind_cancellation_slot(server.stop->slot(),
                                                [bound, ended](std::exception_ptr, boost::system::result<void> served) {
                                                    if (!served) {
                                                        bound->set_value(0);
                                                    }
                                                    ended->set_value();
                                                }));
        // Blocks the test thread until a port is reported, so a request sent after this call finds
        // the listener bound.
        return listening.get();
    }

    ClientResponse get(std::string_view target, HeaderList const& headers = {}) { return fetch(port, target, headers); }

    // A POST with `body`, sent as it is.
    ClientResponse post(std::string_view target,
                        std::string_view body = {},
                        std::string_view content_type = "application/json",
                        HeaderList const& headers = {})
    {
        auto request = fmt::format("POST {} HTTP/1.1\r\nContent-Length: {}\r\n", target, body.size());
        // A Host given by the test replaces the default one instead of being sent beside it. The
        // name is compared exactly, so it must be spelled "Host".
        if (std::none_of(headers.begin(), headers.end(), [](auto const& header) { return header.first == "Host"; })) {
            request += fmt::format("Host: 127.0.0.1:{}\r\n", port);
        }
        // An empty content_type leaves the header out altogether.
        if (!content_type.empty()) {
            request += fmt::format("Content-Type: {}\r\n", content_type);
        }
        for (auto const& [name, value] : headers) {
            request += fmt::format("{}: {}\r\n", name, value);
        }
        request += "\r\n";
        request += body;
        return TestClient{ClientOptions{.port = port}}.send_raw(request);
    }

    void store(types::Download const& download)
    {
        // Written through the core's own persistence, so the running server works on the same
        // storage. A failed ASSERT here leaves only this helper, not the calling test.
        auto const saved = run(storage::save_download(core::CoreParts::of(*core).persistence, download));
        ASSERT_TRUE(saved) << types::to_string(saved.error());
    }

private:
    struct RunningServer
    {
        boost::asio::strand<boost::asio::any_io_executor> strand;
        std::shared_ptr<boost::asio::cancellation_signal> stop;
        std::future<void> ended;
    };
    std::vector<RunningServer> servers_;
};

} // namespace corvantile::test
