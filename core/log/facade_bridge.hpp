#pragma once

// Bridge for records of the conventional logging facade used by libraries that do not log through log.hpp
// (GLib's logger is wired here).
//
// A facade record passes the same filter under its own target. It then travels as a record with target "log",
// no module, file or line, its text as `message`, and its origin in the fields "log.target", "log.module_path",
// "log.file" and "log.line" (each only when known). The console prints it under its own target.
//
// Thread safety: call from any thread.

#include "core/log/level.hpp"
#include "core/log/pipeline.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvantile::log {

struct FacadeRecord
{
    Level level;
    std::string_view target;
    std::string_view text;
    std::optional<std::string_view> module_path;
    std::optional<std::string_view> file;
    std::optional<std::uint32_t> line;
};

// Filters and forwards one facade record through the given pipeline.
void forward_facade_record(Pipeline const& pipeline, FacadeRecord const& record) noexcept;

// Filters and forwards one facade record through the current pipeline, if any.
void log_facade_record(FacadeRecord const& record) noexcept;

// The facade's own level limit: the most verbose level the current filter can admit (Off before installation).
[[nodiscard]] LevelFilter facade_level_limit() noexcept;

} // namespace corvantile::log
