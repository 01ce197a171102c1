/*
 * Sends real calls through the GIO client and checks how success, remote errors and local refusals
 * come back as an ActionResult. Each test builds a request with bus_daemon(), alters a field if
 * needed, and runs it to completion through call(). Without a session bus the tests are skipped.
 */
#include "platform/desktop/dbus_client.hpp"

#include "tests/support/run_async.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace corvantile::test {
namespace {

using platform::Bus;
using platform::DbusCall;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Harmless calls on the bus daemon itself, on the session bus that scripts/with-secret-store starts for the tests.
class GioDbus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so no call is
        // attempted without a bus.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "no session bus (run the tests through scripts/with-secret-store)";
        }
    }

    platform::ActionResult call(DbusCall request) { return run_async(io, client.call(std::move(request))); }

    // Fixes the bus, destination and object path to the daemon's own, so a test names only the
    // interface, method and arguments.
    static DbusCall bus_daemon(std::string interface_name, std::string method, std::vector<platform::DbusValue> args)
    {
        return DbusCall{Bus::Session,      "org.freedesktop.DBus", "/org/freedesktop/DBus", std::move(interface_name),
                        std::move(method), std::move(args)};
    }

    // Declared first so it outlives the client, whose pool threads post their completions to it.
    boost::asio::io_context io;
    platform::GioDbusClient client;
};

TEST_F(GioDbus, CallThatTheServiceAnswersSucceeds)
{
    auto const pinged = call(bus_daemon("org.freedesktop.DBus.Peer", "Ping", {}));
    EXPECT_TRUE(pinged) << pinged.error().message;

    // Only the success of the call is checked, not the boolean in the reply.
    auto const asked = call(bus_daemon("org.freedesktop.DBus", "NameHasOwner", {std::string{"org.freedesktop.DBus"}}));
    EXPECT_TRUE(asked) << asked.error().message;
}

// The daemon names the signature it received, which shows how each of our values was marshalled.
TEST_F(GioDbus, ErrorReplyAnswersItsTextWithoutTheRemotePrefix)
{
    // NameHasOwner takes a single string, so these four arguments are refused. The expected
    // "assbt" reads as an array of strings (as), a string (s), a boolean (b) and an unsigned
    // 64-bit integer (t).
    auto const refused = call(bus_daemon(
        "org.freedesktop.DBus", "NameHasOwner",
        {std::vector<std::string>{"file:///a"}, std::string{}, false, std::uint64_t{1'714'555'830'000'000}}));
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message, HasSubstr("assbt"));
    EXPECT_THAT(refused.error().message, Not(StartsWith("GDBus.Error:")));
}

TEST_F(GioDbus, MissingServiceAnswersTheBusText)
{
    auto request = bus_daemon("org.freedesktop.FileManager1", "ShowItems", {});
    // Only the destination changes, to a name without an owner, and that name must appear in the
    // error.
    request.destination = "org.corvantile.NoSuchService";
    auto const missing = call(request);
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error().message, HasSubstr("org.corvantile.NoSuchService"));
}

TEST_F(GioDbus, MalformedCallIsRefusedBeforeTheBus)
{
    auto path = bus_daemon("org.freedesktop.DBus.Peer", "Ping", {});
    // A D-Bus object path has to begin with a slash.
    path.object_path = "not/a/path";
    auto const refused_path = call(path);
    ASSERT_FALSE(refused_path);
    EXPECT_EQ(refused_path.error().message, "Invalid D-Bus object path: not/a/path");

    // The byte 0xFF cannot occur in valid UTF-8.
    auto const refused_text = call(bus_daemon("org.freedesktop.DBus", "NameHasOwner", {std::string{"\xff"}}));
    ASSERT_FALSE(refused_text);
    EXPECT_EQ(refused_text.error().message, "D-Bus texts must be valid UTF-8");
}

} // namespace
} // namespace corvantile::test
