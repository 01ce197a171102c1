#pragma once

#include "apps/desktop/browser_server/browser_server.hpp"
#include "core/storage/download_rows.hpp"
#include "tests/core/core_fixture.hpp"
#include "tests/desktop/fake_host.hpp"
#include "tests/desktop/fake_window_host.hpp"
#include "tests/support/http_test_server_test_client.hpp"
#include "tests/support/wait_for.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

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
// The server keeps a copy of the core for as long as the runtime exists, as in the program. The fixture's own
// copy outlives the runtime, so that the core's event channel never loses its last sender while the runtime's
// pending coroutines (sessions waiting for events) are being destroyed.
class BrowserServerFixture : public ::testing::Test
{
protected:
    std::optional<core::Core> core;
    RuntimeThreads runtime;
    runtime::BlockingPool blocking{storage::blocking_threads_for(storage::PoolLimits{})};
    Sandbox sandbox;
    std::filesystem::path data_dir = sandbox / "data";
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<WindowHost> host = std::make_shared<WindowHost>();
    std::uint16_t port = 0;

    [[nodiscard]] core::CoreContext context()
    {
        auto result = core::CoreContext{};
        result.executor = runtime.executor();
        result.blocking_pool = &blocking;
        result.clock = &runtime::system_clock();
        result.free_space = [](std::filesystem::path const&) { return std::optional<std::uint64_t>{}; };
        result.secret_store = secrets;
        return result;
    }

    template<class T>
    T run(boost::asio::awaitable<T> task)
    {
        auto result = boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::use_future);
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            throw std::runtime_error("coroutine did not finish in time");
        }
        return result.get();
    }

    void SetUp() override
    {
        auto started = run(core::core_init(data_dir, context()));
        ASSERT_TRUE(started) << types::to_string(started.error());
        core = std::move(*started);
        port = start_server_on(0);
        ASSERT_NE(port, 0);
    }

    // WebSocket sessions end once their clients have gone; a session still waiting for core events when the
    // runtime is torn down would be destroyed from inside the event channel's wake-up.
    void TearDown() override
    {
        if (core) {
            EXPECT_TRUE(wait_for([this] { return core->event_tx.receiver_count() == 0; }, std::chrono::seconds(15)));
        }
        runtime.stop();
    }

    // Starts another server on the same core; the port it got, or 0 when it could not bind.
    std::uint16_t start_server_on(std::uint16_t wanted)
    {
        auto bound = std::make_shared<std::promise<std::uint16_t>>();
        auto listening = bound->get_future();
        auto server = desktop::browser::BrowserServer{host, *core, wanted};
        boost::asio::co_spawn(
            runtime.executor(),
            desktop::browser::start_server(std::move(server), [bound](std::uint16_t got) { bound->set_value(got); }),
            [bound](std::exception_ptr, boost::system::result<void> served) {
                if (!served) {
                    bound->set_value(0);
                }
            });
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
        if (std::none_of(headers.begin(), headers.end(), [](auto const& header) { return header.first == "Host"; })) {
            request += fmt::format("Host: 127.0.0.1:{}\r\n", port);
        }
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
        auto const saved = run(storage::save_download(core->manager->persistence(), download));
        ASSERT_TRUE(saved) << types::to_string(saved.error());
    }
};

} // namespace corvantile::test
