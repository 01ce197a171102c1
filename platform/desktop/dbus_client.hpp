#pragma once

#include "platform/desktop/action_result.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace boost::asio {
class thread_pool;
} // namespace boost::asio

namespace corvantile::platform {

enum class Bus
{
    System,  // logind
    Session, // the desktop's file manager
};

// The D-Bus types our calls use: b, t, s and as.
using DbusValue = std::variant<bool, std::uint64_t, std::string, std::vector<std::string>>;

// One method call; its reply carries nothing we read.
struct DbusCall
{
    Bus bus = Bus::Session;
    std::string destination; // the bus name of the service
    std::string object_path;
    std::string interface_name;
    std::string method;
    std::vector<DbusValue> arguments;

    friend bool operator==(DbusCall const&, DbusCall const&) = default;
};

// DbusClient: makes method calls on the system or the session bus.
//
// A call that fails for any reason (no bus, no such service, refused by policy, an error reply, no reply in
// time) answers the text of that failure.
//
// Thread safety: call() may be called from any thread.
class DbusClient
{
public:
    DbusClient() = default;
    DbusClient(DbusClient const&) = delete;
    DbusClient& operator=(DbusClient const&) = delete;
    DbusClient(DbusClient&&) = delete;
    DbusClient& operator=(DbusClient&&) = delete;
    virtual ~DbusClient() = default;

    [[nodiscard]] virtual boost::asio::awaitable<ActionResult> call(DbusCall call) = 0;
};

// GioDbusClient: GIO's blocking call on a private connection, run on threads of its own.
//
// Each call opens its own connection to the bus and closes it after the reply. A shared connection would be
// GIO's process-wide one, which by default ends the process when the bus goes away; the calls are rare user
// actions, so a connection each costs nothing that matters. The blocking call runs on the client's own pool, so
// a slow bus holds up neither the runtime's workers nor the database's threads.
//
// Thread safety: call() may be called from any thread; the client must outlive the calls it started.
class GioDbusClient final : public DbusClient
{
public:
    // Long enough for D-Bus activation of a file manager that is not running yet.
    static auto constexpr DefaultCallTimeout = std::chrono::milliseconds(15'000);

    explicit GioDbusClient(std::chrono::milliseconds timeout = DefaultCallTimeout);
    GioDbusClient(GioDbusClient const&) = delete;
    GioDbusClient& operator=(GioDbusClient const&) = delete;
    GioDbusClient(GioDbusClient&&) = delete;
    GioDbusClient& operator=(GioDbusClient&&) = delete;
    ~GioDbusClient() override; // stops its threads once the calls under way have ended

    [[nodiscard]] boost::asio::awaitable<ActionResult> call(DbusCall call) override;

private:
    // Two, so that one call waiting for its timeout does not hold up another.
    static auto constexpr CallThreads = std::size_t{2};

    std::chrono::milliseconds timeout_;
    std::unique_ptr<boost::asio::thread_pool> threads_;
};

} // namespace corvantile::platform
