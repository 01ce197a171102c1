#pragma once

// LogForwardLayer: turns each admitted record into the user-interface event "backend-log".
//
// PAYLOAD (keys sorted, as nlohmann::json objects keep them)
//   {"fields":{...},"file":"core/engine/manager.cpp","level":"info","line":42,"message":"...",
//    "module":"corvantile_core::engine::manager","target":"corvantile_core::engine::manager"}
//   level is "error", "warn", "info" or "debug" (TRACE too); message falls back to the call site's name;
//   module, file and line are null when the record has none; fields holds every other field (log_field_visitor.hpp).
//
// SINK
//   A set-once slot: the desktop host plugs in the emitter when the application handle exists. Until then
//   records are not forwarded, and they are not kept for later. A failed emit is dropped silently. Text fields
//   come from C++ strings and may hold invalid UTF-8; a sink that serialises should dump with
//   nlohmann::json::error_handler_t::replace (a throwing sink loses only that record).
//
// Thread safety: on_record runs concurrently on the writing threads without a lock; set_sink may race with it.

#include "core/log/record.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <functional>
#include <string_view>

namespace corvantile::log {

static auto constexpr BackendLogEvent = std::string_view{"backend-log"};

// Emits a named event with its payload; false when emitting failed.
using ForwardSink = std::function<bool(std::string_view event, nlohmann::json const& payload)>;

[[nodiscard]] nlohmann::json backend_log_payload(Record const& record);

class LogForwardLayer
{
public:
    LogForwardLayer() = default;
    LogForwardLayer(LogForwardLayer const&) = delete;
    LogForwardLayer& operator=(LogForwardLayer const&) = delete;
    LogForwardLayer(LogForwardLayer&&) = delete;
    LogForwardLayer& operator=(LogForwardLayer&&) = delete;
    ~LogForwardLayer();

    // Fills the slot; false (and the sink is dropped) when it was already filled.
    bool set_sink(ForwardSink sink);

    void on_record(Record const& record) const noexcept;

private:
    std::atomic<ForwardSink const*> sink_{nullptr};
};

} // namespace corvantile::log
