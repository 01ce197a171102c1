#pragma once

// Structured logging for every part of the back end.
//
// MODEL
//   A log call makes a record: a level, a target (a module path such as "corvantile_core::engine::manager"),
//   the call site ("event <file>:<line>") and typed fields, one of which is normally `message`, the formatted
//   text of the call. The process-wide pipeline (install.hpp) passes each record through three stages in order:
//   the level filter (filter.hpp), the console formatter (console_formatter.hpp), and the forwarding layer
//   (log_forward_layer.hpp), which turns the record into the user-interface event "backend-log".
//
// COST OF A REJECTED RECORD
//   Each call site keeps its filter decision in a static, tagged with the generation of the pipeline it was
//   taken under. Installing a pipeline (or scoping one in a test) bumps the generation, so the next call
//   re-asks the filter. A rejected call therefore costs two atomic loads and a compare: no argument is
//   evaluated and nothing is formatted.
//
// USAGE
//   CV_LOG_INFO(LogTarget, "Starting download {}: {}", id, url);
//   CV_LOG_WARN_WITH(LogTarget, ("attempt", attempt, "error", log::error_value(error)), "Retrying {}", id);
//   CV_LOG_DEBUG_WITH(LogTarget, ("bytes", n));   // no message: consumers see the call site's name instead
//   The target must be a constant expression (a literal or a constexpr string_view).
//
// Thread safety: log from any thread. The pipeline takes no lock of its own; the console writes each line with
// one call on a stream that serialises its writers.

#include "core/log/field_value.hpp"
#include "core/log/level.hpp"
#include "core/log/record.hpp"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

namespace corvantile::log {

namespace detail {

// Bumped whenever the pipeline that receives records changes; call sites compare their cached tag with it.
extern std::atomic<std::uint64_t> pipeline_generation;

void dispatch(Metadata const& metadata, std::span<Field const> fields) noexcept;

} // namespace detail

// The static state of one log call: its metadata and its cached filter decision.
class CallSite
{
public:
    explicit constexpr CallSite(Metadata const& metadata) noexcept
        : metadata_{metadata}
    {}
    CallSite(CallSite const&) = delete;
    CallSite& operator=(CallSite const&) = delete;
    CallSite(CallSite&&) = delete;
    CallSite& operator=(CallSite&&) = delete;
    ~CallSite() = default;

    [[nodiscard]] bool is_enabled() const noexcept
    {
        auto const cached = interest_.load(std::memory_order_relaxed);
        if ((cached >> 1U) == detail::pipeline_generation.load(std::memory_order_acquire)) {
            return (cached & 1U) != 0U;
        }
        return refresh_interest();
    }

    [[nodiscard]] Metadata const& metadata() const noexcept { return metadata_; }

private:
    [[nodiscard]] bool refresh_interest() const noexcept;

    Metadata metadata_;
    // (generation << 1) | enabled; 0 means "never asked" because generations start at 1.
    mutable std::atomic<std::uint64_t> interest_{0};
};

namespace detail {

// An ordinary log call's module path is its target.
[[nodiscard]] constexpr Metadata call_site_metadata(Level level,
                                                    std::string_view target,
                                                    std::string_view name,
                                                    std::string_view file,
                                                    std::uint32_t line) noexcept
{
    return Metadata{level, target, name, target, file, line};
}

// The named fields arrive as references and are converted here, after the filter admitted the call, so that a
// throwing conversion or format is contained: a log call never fails its caller, the record is dropped.
template<typename... Named>
void emit(Metadata const& metadata, std::tuple<Named...> named) noexcept
{
    try {
        dispatch(metadata, make_fields(named));
    } catch (...) {
    }
}

// The message goes first, as the console prints fields in record order.
template<typename... Named, typename... Args>
void emit(Metadata const& metadata,
          std::tuple<Named...> named,
          fmt::format_string<Args...> format,
          Args&&... args) noexcept
{
    try {
        auto named_fields = make_fields(named);
        std::array<Field, sizeof...(Named) / 2 + 1> fields{
            Field{"message", DebugText{fmt::vformat(format, fmt::make_format_args(args...))}}};
        std::move(named_fields.begin(), named_fields.end(), fields.begin() + 1);
        dispatch(metadata, fields);
    } catch (...) {
    }
}

} // namespace detail

} // namespace corvantile::log

#define CV_LOG_DETAIL_STRINGIFY_(x) #x
#define CV_LOG_DETAIL_STRINGIFY(x) CV_LOG_DETAIL_STRINGIFY_(x)

// Every comma of the expansion sits inside parentheses, so a log call can be an argument of another macro.
#define CV_LOG_DETAIL_EVENT(level, target, fields, ...)                                                                \
    do {                                                                                                               \
        static constinit ::corvantile::log::CallSite cv_log_call_site_(::corvantile::log::detail::call_site_metadata(  \
            (level), (target), "event " __FILE__ ":" CV_LOG_DETAIL_STRINGIFY(__LINE__), __FILE__, __LINE__));          \
        if (cv_log_call_site_.is_enabled()) {                                                                          \
            ::corvantile::log::detail::emit(cv_log_call_site_.metadata(),                                              \
                                            ::std::forward_as_tuple fields __VA_OPT__(, ) __VA_ARGS__);                \
        }                                                                                                              \
    } while (false)

// CV_LOG_<LEVEL>(target, format, args...)
#define CV_LOG_TRACE(target, ...) CV_LOG_DETAIL_EVENT(::corvantile::log::Level::Trace, target, (), __VA_ARGS__)
#define CV_LOG_DEBUG(target, ...) CV_LOG_DETAIL_EVENT(::corvantile::log::Level::Debug, target, (), __VA_ARGS__)
#define CV_LOG_INFO(target, ...) CV_LOG_DETAIL_EVENT(::corvantile::log::Level::Info, target, (), __VA_ARGS__)
#define CV_LOG_WARN(target, ...) CV_LOG_DETAIL_EVENT(::corvantile::log::Level::Warn, target, (), __VA_ARGS__)
#define CV_LOG_ERROR(target, ...) CV_LOG_DETAIL_EVENT(::corvantile::log::Level::Error, target, (), __VA_ARGS__)

// CV_LOG_<LEVEL>_WITH(target, (name, value, ...) [, format, args...])
#define CV_LOG_TRACE_WITH(target, fields, ...)                                                                         \
    CV_LOG_DETAIL_EVENT(::corvantile::log::Level::Trace, target, fields __VA_OPT__(, ) __VA_ARGS__)
#define CV_LOG_DEBUG_WITH(target, fields, ...)                                                                         \
    CV_LOG_DETAIL_EVENT(::corvantile::log::Level::Debug, target, fields __VA_OPT__(, ) __VA_ARGS__)
#define CV_LOG_INFO_WITH(target, fields, ...)                                                                          \
    CV_LOG_DETAIL_EVENT(::corvantile::log::Level::Info, target, fields __VA_OPT__(, ) __VA_ARGS__)
#define CV_LOG_WARN_WITH(target, fields, ...)                                                                          \
    CV_LOG_DETAIL_EVENT(::corvantile::log::Level::Warn, target, fields __VA_OPT__(, ) __VA_ARGS__)
#define CV_LOG_ERROR_WITH(target, fields, ...)                                                                         \
    CV_LOG_DETAIL_EVENT(::corvantile::log::Level::Error, target, fields __VA_OPT__(, ) __VA_ARGS__)
