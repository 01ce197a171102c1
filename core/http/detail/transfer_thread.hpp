#pragma once

#include "core/http/detail/proxy_lookups.hpp"
#include "core/http/detail/transfer_config.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace corvantile::http::detail {

class TransferState;

// TransferThread: the one thread that runs every transfer of a client, and owns its libcurl multi handle.
//
// MODEL
//   Coroutines hand it commands (submit a transfer, cancel it, resume it after a pause) through a short queue and
//   wake it with curl_multi_wakeup. The thread alternates between running the commands, letting libcurl work
//   (curl_multi_perform), finishing or redirecting the transfers that are done, checking the client's time limits
//   and waiting for sockets (curl_multi_poll, at most 250 ms while a time limit runs). Connections stay in the
//   multi handle's pool and are reused by later transfers. Redirects are followed here, hop by hop, so that each
//   hop gets the proxy of its own scheme and credentials stay with their origin (see transfer_thread.cpp).
//
//   The thread never waits for a reader and holds no lock while it waits: a full body buffer pauses the transfer
//   (CURL_WRITEFUNC_PAUSE) and the reader's resume command continues it. Nor does it wait for a proxy lookup: a
//   hop whose routes follow the system, in a client with a ProxyLookup, is handed to the lookup threads
//   (proxy_lookups.hpp) and added to libcurl when their route command comes back.
//
//   Each transfer takes the routes in force when it starts and keeps them for all its hops; set_routes()
//   replaces them for transfers started afterwards.
//
// Thread safety: submit, cancel and resume may be called from any thread. The destructor stops the thread,
//   ending the transfers still running, and joins it; it must not run on the transfer thread.
class TransferThread
{
public:
    // Throws std::runtime_error when libcurl cannot be set up.
    explicit TransferThread(TransferConfig config);
    TransferThread(TransferThread const&) = delete;
    TransferThread& operator=(TransferThread const&) = delete;
    TransferThread(TransferThread&&) = delete;
    TransferThread& operator=(TransferThread&&) = delete;
    ~TransferThread();

    [[nodiscard]] TransferConfig const& config() const noexcept { return config_; }

    void set_routes(ProxyRoutes routes);
    [[nodiscard]] std::shared_ptr<ProxyRoutes const> routes() const;

    void submit(std::shared_ptr<TransferState> state);
    void cancel(std::shared_ptr<TransferState> state);
    void resume(std::shared_ptr<TransferState> state);

private:
    class Loop;
    struct Command
    {
        enum class Kind
        {
            Submit,
            Cancel,
            Resume,
            Route, // the lookup for the transfer's waiting hop has answered
        };
        Kind kind;
        std::shared_ptr<TransferState> state;
        std::optional<ProxyServer> route{}; // Route: the proxy of the hop; none: the environment's routes
    };

    void post(Command command);
    // Takes the queued commands into `out` (cleared first); false once the thread is asked to stop.
    bool take_commands(std::vector<Command>& out);

    TransferConfig const config_;
    mutable std::mutex routes_mutex_;
    std::shared_ptr<ProxyRoutes const> routes_; // guarded by routes_mutex_
    std::unique_ptr<Loop> loop_;
    // Destroyed before the loop stops: a running lookup still posts its route command.
    std::unique_ptr<ProxyLookups> lookups_;

    std::mutex commands_mutex_;
    std::vector<Command> commands_;
    bool stopping_ = false;

    std::thread thread_;
};

} // namespace corvantile::http::detail
