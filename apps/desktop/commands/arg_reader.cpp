/*
 * Reads single argument values through the JSON codecs and words the failures. arg::take finds the
 * value first and settles absent or null optional arguments itself, so a reader sees null only for
 * a required argument. Each read starts with a fresh ReadContext, so nothing carries over between
 * arguments.
 */
#include "apps/desktop/commands/arg_reader.hpp"

#include "types/json/read_context.hpp"
#include "types/json/value_codecs.hpp"

#include <fmt/format.h>

#include <limits>

namespace corvantile::desktop {

std::string_view arg_kind_name(ArgKind kind) noexcept
{
    switch (kind) {
    case ArgKind::Text:
        return "text";
    case ArgKind::OptionalText:
        return "optional text";
    case ArgKind::Boolean:
        return "boolean";
    case ArgKind::OptionalBoolean:
        return "optional boolean";
    case ArgKind::OptionalIndex:
        return "optional index";
    case ArgKind::TextList:
        return "list of texts";
    case ArgKind::Record:
        return "record";
    case ArgKind::OptionalRecord:
        return "optional record";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "text";
}

std::string ArgInfo::kind_label() const
{
    if (record.empty()) {
        return std::string{arg_kind_name(kind)};
    }
    return fmt::format("{} ({})", arg_kind_name(kind), record);
}

namespace arg {

namespace json = types::json;

types::ReadResult<std::string> TextReader::read(Json const& value)
{
    auto context = json::ReadContext{};
    return json::JsonCodec<std::string>::read(value, context);
}

types::ReadResult<bool> BooleanReader::read(Json const& value)
{
    auto context = json::ReadContext{};
    return json::JsonCodec<bool>::read(value, context);
}

types::ReadResult<std::size_t> IndexReader::read(Json const& value)
{
    auto context = json::ReadContext{};
    // The upper limit is the largest std::size_t, so the cast below cannot cut the number.
    auto index = json::read_unsigned(value, context, std::numeric_limits<std::size_t>::max(), "usize");
    if (!index) {
        return std::move(index).error();
    }
    return static_cast<std::size_t>(*index);
}

types::ReadResult<std::vector<std::string>> TextListReader::read(Json const& value)
{
    auto context = json::ReadContext{};
    return json::JsonCodec<std::vector<std::string>>::read(value, context);
}

// Becomes the reason inside invalid_args, so the command shows up twice: a missing "id" for
// "pause" gives "invalid args `id` for command `pause`: command pause missing required key id".
std::string missing_key_reason(std::string_view command, std::string_view key)
{
    return fmt::format("command {} missing required key {}", command, key);
}

CommandError invalid_args(std::string_view key, std::string_view command, std::string_view reason)
{
    return CommandError{fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason)};
}

} // namespace arg

} // namespace corvantile::desktop
