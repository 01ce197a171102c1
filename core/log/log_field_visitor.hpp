#pragma once

// LogFieldVisitor: collects the fields of one record for the "backend-log" payload.
//
// Each field arrives once, in record order, through the operation for its kind and is converted to JSON:
//   f64 -> string (float_text: "0.5", "1.0")     i64, u64 -> number     i128, u128 -> string (decimal)
//   bool -> true/false    text -> string    bytes -> string "[0a ff]"    error -> its display text
//   anything else -> its debug text
// A field named "message" becomes the message text instead: a JSON string as it is, any other value as its JSON
// text ("5"). Every other field goes into a map sorted by name. Later fields replace earlier ones of the same name.
//
// Thread safety: one visitor per record, used by the thread that writes the record.

#include "core/log/record.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvantile::log {

class LogFieldVisitor
{
public:
    void record_f64(std::string_view name, double value);
    void record_i64(std::string_view name, std::int64_t value);
    void record_u64(std::string_view name, std::uint64_t value);
    void record_i128(std::string_view name, Int128 value);
    void record_u128(std::string_view name, UInt128 value);
    void record_bool(std::string_view name, bool value);
    void record_str(std::string_view name, std::string_view value);
    void record_bytes(std::string_view name, std::span<std::uint8_t const> value);
    void record_error(std::string_view name, std::string_view display_text);
    void record_debug(std::string_view name, std::string_view debug_text);

    // Presents one field through the operation for its kind.
    void record(Field const& field);

    [[nodiscard]] std::optional<std::string> const& message() const noexcept { return message_; }
    [[nodiscard]] nlohmann::json const& fields() const noexcept { return fields_; }

private:
    void insert(std::string_view name, nlohmann::json value);

    std::optional<std::string> message_;
    nlohmann::json fields_ = nlohmann::json::object();
};

} // namespace corvantile::log
