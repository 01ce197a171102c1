/*
 * Keeps the outcome of the server's start behind a mutex and renders it as JSON. Each setter
 * replaces the whole record, so a reader never sees the port of one outcome with the error of
 * another.
 */
#include "apps/desktop/browser_server/server_status.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace corvantile::desktop::browser {

void ServerStatus::serving(std::uint16_t port)
{
    std::lock_guard lock(mutex_);
    start_ = ServerStart{true, port, std::nullopt};
}

void ServerStatus::failed(std::uint16_t port, std::string error)
{
    std::lock_guard lock(mutex_);
    start_ = ServerStart{false, port, std::move(error)};
}

ServerStart ServerStatus::read() const
{
    // The copy is made under the lock, so the caller can use it without one.
    std::lock_guard lock(mutex_);
    return start_;
}

std::string server_start_json(ServerStart const& start)
{
    auto json = nlohmann::ordered_json::object();
    json["running"] = start.running;
    json["port"] = start.port ? nlohmann::ordered_json(*start.port) : nlohmann::ordered_json(nullptr);
    json["error"] = start.error ? nlohmann::ordered_json(*start.error) : nlohmann::ordered_json(nullptr);
    return json.dump();
}

} // namespace corvantile::desktop::browser
