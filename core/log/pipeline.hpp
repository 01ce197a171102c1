#pragma once

// Pipeline: the level filter, the console formatter and the forwarding layer, in that order.
//
// A record the filter rejects reaches neither of the others. For an admitted record forward_log_event lets the
// console write it first and then hands it to the forwarding layer. The filter and the colour choice are fixed
// when the pipeline is built; from_environment reads CORVANTILE_LOG and NO_COLOR once.
//
// Thread safety: every member except set_forward_sink is const and runs on the writing thread without a lock;
// set_forward_sink may be called once from any thread while records flow.

#include "core/log/console_formatter.hpp"
#include "core/log/filter.hpp"
#include "core/log/log_forward_layer.hpp"
#include "core/log/record.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace corvantile::log {

static auto constexpr NoColorEnvVar = std::string_view{"NO_COLOR"};

// Colour stays on unless NO_COLOR holds a non-empty UTF-8 value (nullopt: the variable is not set).
[[nodiscard]] bool ansi_colours_for_no_color(std::optional<std::string_view> value) noexcept;

class Pipeline
{
public:
    Pipeline(Filter filter, bool ansi_colours, ConsoleWriter writer);
    Pipeline(Pipeline const&) = delete;
    Pipeline& operator=(Pipeline const&) = delete;
    Pipeline(Pipeline&&) = delete;
    Pipeline& operator=(Pipeline&&) = delete;
    ~Pipeline() = default;

    [[nodiscard]] static std::unique_ptr<Pipeline> from_environment(ConsoleWriter writer);

    [[nodiscard]] bool enabled(Level level, std::string_view target) const noexcept;
    [[nodiscard]] Filter const& filter() const noexcept { return filter_; }
    [[nodiscard]] bool ansi_colours() const noexcept { return console_.ansi_colours(); }

    // The per-record entry for records the filter admitted.
    void forward_log_event(Record const& record) const noexcept;

    bool set_forward_sink(ForwardSink sink);

private:
    Filter filter_;
    ConsoleFormatter console_;
    LogForwardLayer forward_layer_;
};

} // namespace corvantile::log
