#include "apps/desktop/shell_start.hpp"

#include "tests/desktop/shell_fixture.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <fmt/format.h>

#include <optional>
#include <string>

// What the page learns of the browser integration server's start, through the started shell's command.

namespace corvantile::test {
namespace {

namespace asio = boost::asio;

class BrowserServerStatusNet : public ShellFixture
{
protected:
    // Stores `port` as the setting the server reads at the start.
    void store_port(std::uint16_t port)
    {
        auto core = run(core::core_init(data_dir, context()));
        ASSERT_TRUE(core) << types::to_string(core.error());
        auto settings = run(core->get_settings());
        settings.browser_integration_port = port;
        ASSERT_TRUE(run(core->update_settings(settings)));
    }

    // The answer of get_browser_server_status from a shell started with the server.
    std::string status_after_start()
    {
        auto host = std::make_shared<FakeHost>();
        auto hooks = desktop::ShellStartHooks{};
        hooks.browser_server = true;
        auto shell = run(desktop::start_shell(data_dir, context(), host, hooks));
        EXPECT_TRUE(shell) << types::to_string(shell.error());
        if (!shell) {
            return {};
        }
        auto const reply = host->call("get_browser_server_status", "{}");
        EXPECT_TRUE(reply.ok) << reply.text;
        host->bind_commands(nullptr);
        run(desktop::stop_shell(*shell));
        return reply.text;
    }
};

TEST_F(BrowserServerStatusNet, PortHeldByAnotherProgramIsReportedWithTheSystemsReason)
{
    auto io = asio::io_context{};
    auto other = asio::ip::tcp::acceptor{io, {asio::ip::address_v4::loopback(), 0}};
    auto const port = other.local_endpoint().port();
    store_port(port);

    EXPECT_EQ(status_after_start(),
              fmt::format(R"({{"running":false,"port":{},"error":"Address already in use"}})", port));
}

TEST_F(BrowserServerStatusNet, ServedPortIsReported)
{
    // A port that was free a moment ago; the system may hand it to another program in between, which the
    // expectation then names.
    auto port = std::uint16_t{0};
    {
        auto io = asio::io_context{};
        port = asio::ip::tcp::acceptor{io, {asio::ip::address_v4::loopback(), 0}}.local_endpoint().port();
    }
    store_port(port);

    EXPECT_EQ(status_after_start(), fmt::format(R"({{"running":true,"port":{},"error":null}})", port));
}

} // namespace
} // namespace corvantile::test
