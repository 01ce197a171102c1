#pragma once

#include "core/http/client_options.hpp"
#include "core/http/proxy.hpp"
#include "core/runtime/time_zone.hpp"
#include "platform/desktop_proxy.hpp"
#include "platform/free_space.hpp"
#include "platform/process.hpp"
#include "types/uuid.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvantile::runtime {
class BlockingPool;
} // namespace corvantile::runtime

namespace corvantile::storage {
class SecretStore;
} // namespace corvantile::storage

namespace corvantile::core {

// The moments around a download run's mark that it is ending (download_registry.hpp).
enum class EndMark
{
    Before,
    After,
};

// Awaited by a run at both moments; tests hold a run there to slip a resume in before or after the mark.
using EndMarkHook = std::function<boost::asio::awaitable<void>(types::Uuid id, EndMark mark)>;

// What the core needs from the process around it. The program passes the real services; tests pass a manual
// clock, a fixed time zone, a fake free-space query, a fake secret store and client options with short limits.
struct CoreContext
{
    boost::asio::any_io_executor executor; // the runtime's worker threads
    runtime::BlockingPool* blocking_pool = nullptr;
    runtime::Clock* clock = nullptr;
    // With `clock`, the local-time source of the weekly schedules.
    std::shared_ptr<runtime::TimeZone const> time_zone = runtime::system_time_zone();
    platform::FreeSpaceQuery free_space = platform::free_space;
    std::shared_ptr<storage::SecretStore> secret_store;
    // The desktop's proxy configuration, asked where the proxy choice is the system's (tests: none, or a fake).
    http::ProxyLookup proxy_lookup = platform::desktop_proxies_for;
    // Adjusts the options of every client the core builds (the shared one and each streaming download's) after
    // the defaults are set (tests: extra CA file, short limits, no proxy).
    std::function<void(http::ClientOptions&)> adjust_client_options{};
    // The identifiers of new records (downloads, queues); tests pass a fixed sequence.
    std::function<types::Uuid()> new_id = types::new_uuid_v4;
    // Where programs the core starts (the remux's converter) are looked up, as PATH: read once, here, since a
    // running process must not read an environment that another thread may change.
    std::string program_search_path = platform::environment_search_path();
    // Tests only; none in the program.
    EndMarkHook on_end_mark{};
    // Tests only: awaited by every start of a run, a plain download's or a streaming job, just before it registers,
    // to slip a deletion in.
    std::function<boost::asio::awaitable<void>(types::Uuid id)> before_run_start{};
};

} // namespace corvantile::core
