/*
 * Builds the JSON payload of a record and hands it to a sink that can be plugged in while records
 * are being written. The sink sits behind one atomic pointer: set_sink publishes it at most once,
 * on_record reads it without a lock, and the destructor frees it. Because a published sink is not
 * replaced, a reader's pointer stays valid as long as the layer lives.
 */
#include "core/log/log_forward_layer.hpp"

#include "core/log/log_field_visitor.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

namespace corvantile::log {
namespace {

[[nodiscard]] std::string_view payload_level(Level level) noexcept
{
    switch (level) {
    case Level::Error:
        return "error";
    case Level::Warn:
        return "warn";
    case Level::Info:
        return "info";
    case Level::Debug:
    case Level::Trace:
        return "debug";
    }
    // Reached if the value matches no enumerator, so the function still returns.
    return "debug";
}

template<typename T>
[[nodiscard]] nlohmann::json or_null(std::optional<T> const& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

} // namespace

nlohmann::json backend_log_payload(Record const& record)
{
    auto visitor = LogFieldVisitor{};
    for (auto const& field : record.fields) {
        visitor.record(field);
    }
    auto const& metadata = record.metadata;
    return nlohmann::json{
        {"level", payload_level(metadata.level)},
        {"message", visitor.message().value_or(std::string{metadata.name})},
        {"target", metadata.target},
        {"module", or_null(metadata.module_path)},
        {"file", or_null(metadata.file)},
        {"line", or_null(metadata.line)},
        {"fields", visitor.fields()},
    };
}

LogForwardLayer::~LogForwardLayer()
{
    delete sink_.load(std::memory_order_acquire);
}

bool LogForwardLayer::set_sink(ForwardSink sink)
{
    auto fresh = std::make_unique<ForwardSink const>(std::move(sink));
    ForwardSink const* expected = nullptr;
    // The swap succeeds while the slot is still null. Its release half makes the finished sink
    // visible to the acquire load in on_record. On failure, fresh deletes the rejected sink.
    if (!sink_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
        return false;
    }
    // Ownership must leave the unique_ptr here, or it would delete the sink that readers now use.
    fresh.release(); // NOLINT(bugprone-unused-return-value): sink_ holds it now
    return true;
}

void LogForwardLayer::on_record(Record const& record) const noexcept
{
    auto const* const sink = sink_.load(std::memory_order_acquire);
    if (sink == nullptr || !*sink) {
        return;
    }
    // The function is noexcept, so an exception escaping from the payload or the sink would
    // terminate the process.
    try {
        [[maybe_unused]] auto const emitted = (*sink)(BackendLogEvent, backend_log_payload(record));
    } catch (...) {
        // Forwarding is best effort: the record is already on the console.
    }
}

} // namespace corvantile::log
