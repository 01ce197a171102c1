#pragma once

#include "types/enum_table.hpp"
#include "types/json/read_context.hpp"
#include "types/time.hpp"
#include "types/time_of_day.hpp"
#include "types/uuid.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace corvantile::types::json {

// JsonCodec<T>: how one value type is read from and written to JSON.
//
//   static ReadResult<T> read(Json const& value, ReadContext& context);
//   static OrderedJson write(T const& value, WriteContext& context);
//
// Readers never see null for an optional field (the record reader handles it) and refuse it otherwise.
// Numbers are strict: an unsigned field takes only JSON integers, never one written with a fraction or an
// exponent (4.0 is refused), never a negative one, and only within its width. Records get their codec
// from record_json.hpp, other types specialise JsonCodec.
template<class T>
struct JsonCodec;

// Collects the first failure of a writer; only paths that are not UTF-8 fail.
struct WriteContext
{
    std::optional<WriteError> error;

    void fail(std::string message)
    {
        if (!error) {
            error = WriteError{std::move(message)};
        }
    }
};

inline auto constexpr InvalidUtf8PathMessage = std::string_view{"path contains invalid UTF-8 characters"};

template<>
struct JsonCodec<std::string>
{
    static ReadResult<std::string> read(Json const& value, ReadContext& context);
    // A text that is not UTF-8 (only possible from outside sources such as database rows) is written with
    // U+FFFD in place of its ill-formed bytes.
    static OrderedJson write(std::string const& value, WriteContext& context);
};

template<>
struct JsonCodec<bool>
{
    static ReadResult<bool> read(Json const& value, ReadContext& context);
    static OrderedJson write(bool value, WriteContext& context);
};

// Reads a JSON integer in [0, max_value]; `expected` names the type in messages ("u32").
[[nodiscard]] ReadResult<std::uint64_t>
read_unsigned(Json const& value, ReadContext& context, std::uint64_t max_value, std::string_view expected);

template<class Unsigned>
struct UnsignedCodec
{
    static_assert(std::is_unsigned_v<Unsigned> && sizeof(Unsigned) >= 2);
    static auto constexpr TypeName = sizeof(Unsigned) == 2   ? std::string_view{"u16"}
                                     : sizeof(Unsigned) == 4 ? std::string_view{"u32"}
                                                             : std::string_view{"u64"};

    static ReadResult<Unsigned> read(Json const& value, ReadContext& context)
    {
        auto number = read_unsigned(value, context, std::numeric_limits<Unsigned>::max(), TypeName);
        if (!number) {
            return std::move(number).error();
        }
        return static_cast<Unsigned>(*number);
    }

    static OrderedJson write(Unsigned value, WriteContext& /*context*/) { return OrderedJson(value); }
};

template<>
struct JsonCodec<std::uint16_t> : UnsignedCodec<std::uint16_t>
{};

template<>
struct JsonCodec<std::uint32_t> : UnsignedCodec<std::uint32_t>
{};

template<>
struct JsonCodec<std::uint64_t> : UnsignedCodec<std::uint64_t>
{};

// Any JSON number, integer or not.
template<>
struct JsonCodec<double>
{
    static ReadResult<double> read(Json const& value, ReadContext& context);
    static OrderedJson write(double value, WriteContext& context);
};

// Any of the identifier's text forms; written hyphenated in lower case. A text that is no identifier fails
// with "UUID parsing failed: {}" and the identifier reader's reason.
template<>
struct JsonCodec<Uuid>
{
    static ReadResult<Uuid> read(Json const& value, ReadContext& context);
    static OrderedJson write(Uuid const& value, WriteContext& context);
};

// RFC 3339 with any offset; written in UTC with "Z".
template<>
struct JsonCodec<UtcTime>
{
    static ReadResult<UtcTime> read(Json const& value, ReadContext& context);
    static OrderedJson write(UtcTime value, WriteContext& context);
};

template<>
struct JsonCodec<TimeOfDay>
{
    static ReadResult<TimeOfDay> read(Json const& value, ReadContext& context);
    static OrderedJson write(TimeOfDay value, WriteContext& context);
};

// The path's text; a path that is not UTF-8 cannot be written.
template<>
struct JsonCodec<std::filesystem::path>
{
    static ReadResult<std::filesystem::path> read(Json const& value, ReadContext& context);
    static OrderedJson write(std::filesystem::path const& value, WriteContext& context);
};

template<class Element>
struct JsonCodec<std::vector<Element>>
{
    static ReadResult<std::vector<Element>> read(Json const& value, ReadContext& context)
    {
        if (!value.is_array()) {
            return context.error(invalid_type(value, "a sequence"));
        }
        auto elements = std::vector<Element>{};
        elements.reserve(value.size());
        for (auto index = std::size_t{0}; index < value.size(); ++index) {
            auto step = context.enter(index);
            auto element = JsonCodec<Element>::read(value[index], context);
            if (!element) {
                return std::move(element).error();
            }
            elements.push_back(std::move(*element));
        }
        return elements;
    }

    static OrderedJson write(std::vector<Element> const& value, WriteContext& context)
    {
        auto array = OrderedJson::array();
        for (auto const& element : value) {
            array.push_back(JsonCodec<Element>::write(element, context));
        }
        return array;
    }
};

// Enums whose values carry no data: written as their word. Read from the exact word, or from an object
// with exactly one key, the word, whose value is null.
template<class Enum>
concept UnitEnum = TabledEnum<Enum> &&
    std::is_same_v<typename std::remove_cvref_t<decltype(EnumTable<Enum>::rows)>::value_type, EnumRow<Enum>>;

// The word of a string or one-key object holding an enum value, or the failure for any other shape.
[[nodiscard]] ReadResult<std::string_view> read_variant_word(Json const& value, ReadContext& context);

template<UnitEnum Enum>
struct JsonCodec<Enum>
{
    static ReadResult<Enum> read(Json const& value, ReadContext& context)
    {
        auto word = read_variant_word(value, context);
        if (!word) {
            return std::move(word).error();
        }
        auto const found = enum_from_word<Enum>(*word);
        if (!found) {
            return context.error(unknown_variant_message<Enum>(*word));
        }
        if (value.is_object() && !value.front().is_null()) {
            return context.error(invalid_type(value.front(), "unit variant"));
        }
        return *found;
    }

    static OrderedJson write(Enum value, WriteContext& /*context*/) { return OrderedJson(enum_word(value)); }
};

} // namespace corvantile::types::json
