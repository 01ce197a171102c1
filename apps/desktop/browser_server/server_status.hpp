#pragma once

// ServerStatus: how the browser integration server's start went, for the page to tell the user (the command
// get_browser_server_status). The port in the settings is read once, at the start, so after a change the served
// port and the stored one differ until the next start; this is the served one, or the one that could not be bound.
//
// Thread safety: every member may be called from any thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace corvantile::desktop::browser {

struct ServerStart
{
    bool running = false;
    std::optional<std::uint16_t> port; // none: the server was not started
    std::optional<std::string> error;  // why it is not running: the system's text for the failed bind
};

class ServerStatus
{
public:
    void serving(std::uint16_t port);
    void failed(std::uint16_t port, std::string error);
    [[nodiscard]] ServerStart read() const;

private:
    mutable std::mutex mutex_;
    ServerStart start_; // guarded by mutex_
};

// {"running": bool, "port": integer or null, "error": text or null}
[[nodiscard]] std::string server_start_json(ServerStart const& start);

} // namespace corvantile::desktop::browser
