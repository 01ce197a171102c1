/*
 * Turns records of another logging facade into records of this pipeline. log_facade_record finds
 * the current pipeline and drops the record when there is none; forward_facade_record then asks
 * the filter about the facade's own target, because the metadata it builds afterwards carries the
 * fixed target "log".
 */
#include "core/log/facade_bridge.hpp"

#include "core/log/install.hpp"

#include <array>
#include <cstddef>
#include <string>

namespace corvantile::log {
namespace {

auto constexpr FacadeTarget = std::string_view{"log"};
auto constexpr FacadeCallSiteName = std::string_view{"log event"};

} // namespace

void forward_facade_record(Pipeline const& pipeline, FacadeRecord const& record) noexcept
{
    if (!pipeline.enabled(record.level, record.target)) {
        return;
    }
    try {
        // Room for the fullest case: two fields that are set for every record and three optional
        // ones. count marks the used part, so a record that knows only its line hands on three
        // fields.
        auto fields = std::array<Field, 5>{};
        auto count = std::size_t{0};
        fields[count++] = Field{"message", DebugText{std::string{record.text}}};
        fields[count++] = Field{"log.target", record.target};
        if (record.module_path) {
            fields[count++] = Field{"log.module_path", *record.module_path};
        }
        if (record.file) {
            fields[count++] = Field{"log.file", *record.file};
        }
        if (record.line) {
            fields[count++] = Field{"log.line", std::uint64_t{*record.line}};
        }
        auto const metadata = Metadata{record.level, FacadeTarget, FacadeCallSiteName, {}, {}, {}};
        pipeline.forward_log_event(Record{metadata, std::span{fields}.first(count), record.target});
    } catch (...) {
        // A log call never fails its caller.
    }
}

void log_facade_record(FacadeRecord const& record) noexcept
{
    if (auto const* const pipeline = current_pipeline()) {
        forward_facade_record(*pipeline, record);
    }
}

LevelFilter facade_level_limit() noexcept
{
    auto const* const pipeline = current_pipeline();
    return pipeline != nullptr ? pipeline->filter().max_level() : LevelFilter::Off;
}

} // namespace corvantile::log
