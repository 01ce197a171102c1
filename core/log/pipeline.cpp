/*
 * Joins the filter, the console and the forwarding layer into one object, and reads its settings
 * from environment variables. Callers ask enabled first and pass admitted records to
 * forward_log_event, which does not consult the filter again.
 */
#include "core/log/pipeline.hpp"

#include "core/log/utf8.hpp"

#include <cstdlib>
#include <string>
#include <utility>

namespace corvantile::log {
namespace {

[[nodiscard]] std::optional<std::string_view> environment_value(std::string_view name)
{
    // getenv needs a terminated string, which a string_view does not promise. The returned view
    // borrows the environment's own memory, so it must be used before that variable changes.
    auto const* const value = std::getenv(std::string{name}.c_str());
    return value != nullptr ? std::optional<std::string_view>{value} : std::nullopt;
}

} // namespace

bool ansi_colours_for_no_color(std::optional<std::string_view> value) noexcept
{
    // Unset or "" keeps colours; "1" and even "0" turn them off.
    return !value || value->empty() || !is_valid_utf8(*value);
}

Pipeline::Pipeline(Filter filter, bool ansi_colours, ConsoleWriter writer)
    : filter_{std::move(filter)}
    , console_{ansi_colours, std::move(writer)}
{}

std::unique_ptr<Pipeline> Pipeline::from_environment(ConsoleWriter writer)
{
    return std::make_unique<Pipeline>(parse_log_filter(environment_value(FilterEnvVar)),
                                      ansi_colours_for_no_color(environment_value(NoColorEnvVar)), std::move(writer));
}

bool Pipeline::enabled(Level level, std::string_view target) const noexcept
{
    return filter_.enabled(level, target);
}

void Pipeline::forward_log_event(Record const& record) const noexcept
{
    try {
        console_.write(record);
    } catch (...) {
        // A console that cannot be written must not keep the record from the user interface.
    }
    forward_layer_.on_record(record);
}

bool Pipeline::set_forward_sink(ForwardSink sink)
{
    return forward_layer_.set_sink(std::move(sink));
}

} // namespace corvantile::log
