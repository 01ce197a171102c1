/*
 * Tracks where a reader is in the document and words its errors. ReadContext holds the steps from
 * the root to the current value; the Step returned by enter() removes the last one when it goes
 * out of scope, so an error about a nested value must be made while its Step lives. The free
 * functions build the texts that readers pass to error() or malformed().
 */
#include "types/json/read_context.hpp"

#include <fmt/format.h>

namespace corvantile::types::json {

bool ReadContext::is_duplicate(Json const& object, std::string_view key) const noexcept
{
    // With recorded duplicates, `object` must really be an object: get_ref throws on another type,
    // which would end the program in a noexcept function.
    return duplicates_ != nullptr && duplicates_->contains(&object.get_ref<Json::object_t const&>(), key);
}

ReadContext::Step ReadContext::enter(std::string_view key)
{
    // Stores a view, so the key's characters must outlive the Step.
    path_.emplace_back(key);
    // Callers must give the result a name; a temporary would pop the step at the end of the
    // statement.
    return Step{*this};
}

ReadContext::Step ReadContext::enter(std::size_t index)
{
    path_.emplace_back(index);
    return Step{*this};
}

ReadError ReadContext::error(std::string message) const
{
    return ReadError{ReadErrorKind::Data, std::move(message), path()};
}

ReadError ReadContext::malformed(std::string message) const
{
    // The pointer is set for text even when no key repeats, so it also marks where the value came
    // from.
    return ReadError{duplicates_ != nullptr ? ReadErrorKind::Syntax : ReadErrorKind::Data, std::move(message), path()};
}

std::string ReadContext::path() const
{
    auto text = std::string{};
    for (auto const& step : path_) {
        if (auto const* key = std::get_if<std::string_view>(&step)) {
            // Steps "items", 2, "url" give `items[2].url`; the first key gets no dot.
            text += fmt::format("{}{}", text.empty() ? "" : ".", *key);
        } else {
            text += fmt::format("[{}]", std::get<std::size_t>(step));
        }
    }
    return text;
}

std::string describe(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_integer:
        return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_float:
        // dump() shows a whole number as `1.0`, which keeps it distinct from an integer.
        return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string:
        // The dump supplies the quotes and escapes a line feed, keeping the message on one line.
        return fmt::format("string {}", dump_compact(value));
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return "value";
}

// Reading 5 as a string gives "invalid type: integer `5`, expected a string".
std::string invalid_type(Json const& value, std::string_view expected)
{
    return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value(Json const& value, std::string_view expected)
{
    return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

std::string invalid_length(std::size_t length, std::string_view expected)
{
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view name)
{
    return fmt::format("missing field `{}`", name);
}

std::string duplicate_field(std::string_view name)
{
    return fmt::format("duplicate field `{}`", name);
}

} // namespace corvantile::types::json
