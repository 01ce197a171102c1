#pragma once

#include "core/log/level.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace corvantile::log {

__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

// A byte sequence field; shown as "[0a ff]".
struct Bytes
{
    std::span<std::uint8_t const> value;
};

// An error field, held as the error's display text.
struct ErrorText
{
    std::string value;
};

// Any other value, held as its debug text (the message of a log call is one).
struct DebugText
{
    std::string value;
};

// One typed value per kind a record can carry. Text (std::string_view) borrows from the log call's arguments,
// which outlive the record.
using FieldValue = std::
    variant<double, std::int64_t, std::uint64_t, Int128, UInt128, bool, std::string_view, Bytes, ErrorText, DebugText>;

struct Field
{
    std::string_view name;
    FieldValue value;
};

// What is known of a record before any of its values are formatted. For an ordinary log call it is fixed per
// call site; `name` is "event <file>:<line>" and `module_path` equals `target`.
struct Metadata
{
    Level level;
    std::string_view target;
    std::string_view name;
    std::optional<std::string_view> module_path;
    std::optional<std::string_view> file;
    std::optional<std::uint32_t> line;
};

// One record on its way through the pipeline; it lives only for the duration of the log call.
struct Record
{
    Metadata const& metadata;
    std::span<Field const> fields;
    // Set for records bridged from the conventional logging facade: their target is "log", but the console
    // shows the facade's own target.
    std::optional<std::string_view> facade_target = std::nullopt;
};

} // namespace corvantile::log
