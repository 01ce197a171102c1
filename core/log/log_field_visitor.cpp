/*
 * Turns the typed fields of one record into JSON, keeping the message apart from the rest. The
 * record method looks at which alternative a field's variant holds and calls the matching typed
 * operation. Each of those operations converts its value where needed and ends in insert, which
 * alone writes the visitor's state: the message text or the object of named fields. Callers feed
 * in the fields first and read message and fields afterwards.
 */
#include "core/log/log_field_visitor.hpp"

#include "core/log/field_text.hpp"

#include <fmt/format.h>

#include <type_traits>
#include <utility>
#include <variant>

namespace corvantile::log {

void LogFieldVisitor::record_f64(std::string_view name, double value)
{
    insert(name, float_text(value));
}

void LogFieldVisitor::record_i64(std::string_view name, std::int64_t value)
{
    insert(name, value);
}

void LogFieldVisitor::record_u64(std::string_view name, std::uint64_t value)
{
    insert(name, value);
}

void LogFieldVisitor::record_i128(std::string_view name, Int128 value)
{
    // Formatted as decimal text because the integers of nlohmann::json hold at most 64 bits.
    insert(name, fmt::format("{}", value));
}

void LogFieldVisitor::record_u128(std::string_view name, UInt128 value)
{
    insert(name, fmt::format("{}", value));
}

void LogFieldVisitor::record_bool(std::string_view name, bool value)
{
    insert(name, value);
}

void LogFieldVisitor::record_str(std::string_view name, std::string_view value)
{
    insert(name, value);
}

void LogFieldVisitor::record_bytes(std::string_view name, std::span<std::uint8_t const> value)
{
    insert(name, bytes_text(value));
}

void LogFieldVisitor::record_error(std::string_view name, std::string_view display_text)
{
    insert(name, display_text);
}

void LogFieldVisitor::record_debug(std::string_view name, std::string_view debug_text)
{
    insert(name, debug_text);
}

void LogFieldVisitor::record(Field const& field)
{
    std::visit(
        [this, name = field.name](auto const& value) {
            using V = std::decay_t<decltype(value)>;
            // The types are compared exactly, so a bool cannot slip into an integer branch through
            // implicit conversion.
            if constexpr (std::is_same_v<V, double>) {
                record_f64(name, value);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                record_i64(name, value);
            } else if constexpr (std::is_same_v<V, std::uint64_t>) {
                record_u64(name, value);
            } else if constexpr (std::is_same_v<V, Int128>) {
                record_i128(name, value);
            } else if constexpr (std::is_same_v<V, UInt128>) {
                record_u128(name, value);
            } else if constexpr (std::is_same_v<V, bool>) {
                record_bool(name, value);
            } else if constexpr (std::is_same_v<V, std::string_view>) {
                record_str(name, value);
            } else if constexpr (std::is_same_v<V, Bytes>) {
                record_bytes(name, value.value);
            } else if constexpr (std::is_same_v<V, ErrorText>) {
                record_error(name, value.value);
            } else {
                // A new alternative in FieldValue stops compilation here until it gets a branch of
                // its own.
                static_assert(std::is_same_v<V, DebugText>);
                record_debug(name, value.value);
            }
        },
        field.value);
}

void LogFieldVisitor::insert(std::string_view name, nlohmann::json value)
{
    if (name == "message") {
        // Asking a non-string value for a std::string would throw, so dump renders it: true
        // becomes "true". 128-bit integers and doubles arrive as strings already and are taken
        // unchanged.
        message_ = value.is_string() ? value.get<std::string>() : value.dump();
        return;
    }
    fields_[std::string{name}] = std::move(value);
}

} // namespace corvantile::log
