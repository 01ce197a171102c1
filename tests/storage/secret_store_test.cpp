/*
 * Exercises LibsecretStore against a real secret service where one answers, and against a missing
 * or mute session bus in child processes. The first two tests probe the service and skip
 * themselves without it, since a build machine may have none. The last one needs no service: it
 * rewrites the environment that leads to the bus and checks that calls give up in time.
 */
#include "core/storage/secret_store.hpp"

#include "core/storage/key_store.hpp"
#include "types/uuid.hpp"

#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace corvantile::test {
namespace {

using storage::LibsecretStore;
using storage::SecretLookupStatus;

// Items of the tests live under their own schema, never under the program's.
auto constexpr TestSchemaName = "com.corvantile.downloader.test";

// Skips the test unless a secret service on the session bus keeps a secret within the time limit.
#define SKIP_WITHOUT_SECRET_SERVICE(store)                                                                             \
    do {                                                                                                               \
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {                                                      \
            GTEST_SKIP() << "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";                                    \
        }                                                                                                              \
        if (!(store).store("probe", "Corvantile test probe", "probe")) {                                               \
            GTEST_SKIP() << "no secret service answered on the session bus";                                           \
        }                                                                                                              \
        (void)(store).remove("probe");                                                                                 \
    } while (false)

// A random purpose for each call keeps runs from meeting each other's items, so a test can count
// on its first lookup finding nothing.
std::string unique_purpose()
{
    return "test-" + types::uuid_to_string(types::new_uuid_v4());
}

TEST(LibsecretStore, KeepsReplacesAndRemovesASecret)
{
    auto store = LibsecretStore{TestSchemaName};
    SKIP_WITHOUT_SECRET_SERVICE(store);
    auto const purpose = unique_purpose();

    // Missing means that the service answered and has no such item; Unavailable, checked by the
    // death test below, means that no answer came.
    EXPECT_EQ(store.lookup(purpose).status, SecretLookupStatus::Missing);
    ASSERT_TRUE(store.store(purpose, "Corvantile test secret", "first ✓"));
    auto const first = store.lookup(purpose);
    EXPECT_EQ(first.status, SecretLookupStatus::Found);
    EXPECT_EQ(first.secret, "first ✓");

    // Storing under the same purpose must replace the item, so the lookup gives "second" and not
    // the older text.
    ASSERT_TRUE(store.store(purpose, "Corvantile test secret", "second"));
    EXPECT_EQ(store.lookup(purpose).secret, "second");
    EXPECT_EQ(LibsecretStore{"com.corvantile.downloader.other-test"}.lookup(purpose).status,
              SecretLookupStatus::Missing)
        << "another schema does not see the item";

    EXPECT_TRUE(store.remove(purpose));
    EXPECT_EQ(store.lookup(purpose).status, SecretLookupStatus::Missing);
}

// Each make_password_sealer call on the same folder and store stands for one program start. What
// the first start seals the second must open, so the key has to outlive the sealer object that
// first used it.
TEST(LibsecretStore, ThePasswordKeyLivesInTheSecretServiceAcrossStarts)
{
    auto store = LibsecretStore{TestSchemaName};
    SKIP_WITHOUT_SECRET_SERVICE(store);
    auto const sandbox = Sandbox{};

    auto const sealed = storage::make_password_sealer(sandbox.path(), store)->seal("hunter2");
    ASSERT_TRUE(sealed.has_value());
    auto location = std::ifstream{sandbox / "secret-key-location"};
    // The whole file is compared, so even a trailing newline after the location word would fail
    // here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>{location}, {}), "secret-service");
    EXPECT_EQ(storage::make_password_sealer(sandbox.path(), store)->open(*sealed), "hunter2");

    // With the key gone from the service, a further start must report that the text cannot be
    // opened instead of returning a wrong password. The purpose is a fixed one, unlike those of
    // unique_purpose(), so the removal also clears the item for the next run.
    EXPECT_TRUE(store.remove(storage::PasswordKeyPurpose));
    EXPECT_EQ(storage::make_password_sealer(sandbox.path(), store)->open(*sealed), std::nullopt);
}

// A Unix socket that accepts connections and never says a word, like a hung bus.
class SilentSocket
{
public:
    // listen() is enough to let clients connect, because the kernel completes connections into the
    // backlog without an accept(). The client then waits for a reply that never comes. A failed
    // socket() leaves -1 in fd_, which bind() rejects, so the check below covers that too.
    explicit SilentSocket(std::filesystem::path const& path)
        : fd_{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)}
    {
        auto address = sockaddr_un{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and one byte less than its size is copied, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
        if (::bind(fd_, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0 || ::listen(fd_, 8) != 0) {
            throw std::runtime_error("cannot listen on " + path.string());
        }
    }
    // The destructor closes fd_, so a copied or moved object would close the same descriptor
    // twice.
    SilentSocket(SilentSocket const&) = delete;
    SilentSocket& operator=(SilentSocket const&) = delete;
    SilentSocket(SilentSocket&&) = delete;
    SilentSocket& operator=(SilentSocket&&) = delete;
    ~SilentSocket() { ::close(fd_); }

private:
    int fd_;
};

// Runs in a child process: the session bus of the process is chosen once, at its first use.
[[noreturn]] void expect_unavailable_within_the_time_limit(char const* bus_address)
{
    ::alarm(20); // a call that ignores its time limit ends the child instead of hanging the test
    // Without an address a D-Bus client may still find a bus through the runtime directory or by
    // autolaunch over X11. The test points XDG_RUNTIME_DIR at an empty folder, and DISPLAY is
    // cleared below.
    if (bus_address == nullptr) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_address, 1);
    }
    ::unsetenv("DISPLAY");
    auto store = LibsecretStore{TestSchemaName, std::chrono::milliseconds{500}};
    auto const started = std::chrono::steady_clock::now();
    auto const lookup = store.lookup("password-key");
    auto const stored = store.store("password-key", "label", "secret");
    auto const took = std::chrono::steady_clock::now() - started;
    // Two calls of at most 500 ms each should end after about one second; the bound of five leaves
    // room for a slow machine but still catches a much longer default limit.
    auto const ok = lookup.status == SecretLookupStatus::Unavailable && !stored && took < std::chrono::seconds{5};
    // The exit code is the only result the parent sees. _Exit skips destructors of static objects
    // and exit handlers, which could otherwise block on the bus or change the outcome.
    std::_Exit(ok ? 0 : 1);
}

TEST(LibsecretStoreDeathTest, NoBusOrASilentOneCountsAsNoAnswerWithinTheTimeLimit)
{
    // The threadsafe style starts the test binary anew for the child instead of only forking, so a
    // bus connection made by an earlier test is not inherited. The child runs this test body again
    // up to its own EXPECT_EXIT, including the sandbox and socket set up here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const sandbox = Sandbox{};
    auto const runtime_dir = sandbox / "runtime";
    std::filesystem::create_directory(runtime_dir);
    ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1); // no "bus" socket there either

    EXPECT_EXIT(expect_unavailable_within_the_time_limit(nullptr), ::testing::ExitedWithCode(0), "")
        << "without a session bus";

    auto const socket_path = sandbox / "silent-bus";
    // Must stay in scope during the EXPECT_EXIT below: once the descriptor is closed, connecting
    // fails at once and the time limit is no longer tested.
    auto const silent = SilentSocket{socket_path};
    auto const address = "unix:path=" + socket_path.string();
    EXPECT_EXIT(expect_unavailable_within_the_time_limit(address.c_str()), ::testing::ExitedWithCode(0), "")
        << "with a bus that never answers";
}

} // namespace
} // namespace corvantile::test
