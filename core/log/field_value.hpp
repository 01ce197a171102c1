/*
 * Converts the arguments of a log call into typed fields. make_fields splits the alternating names
 * and values into pairs and passes each value through make_field_value, which picks the field kind
 * at compile time from the value's type. Text and byte sequences are recorded as views, so their
 * storage must stay alive until the record has been handled.
 */
#pragma once

#include "core/log/record.hpp"

#include <fmt/format.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace corvantile::log {

// Marks a contiguous range of single-byte elements as a byte sequence field.
template<std::ranges::contiguous_range Range>
requires(sizeof(std::ranges::range_value_t<Range>) == 1) [[nodiscard]] Bytes bytes(Range const& range) noexcept
{
    // Points into the range and copies nothing.
    return Bytes{{reinterpret_cast<std::uint8_t const*>(std::ranges::data(range)), std::ranges::size(range)}};
}

// Marks a value as an error field: exceptions give what(), error codes message(), anything else its fmt text.
template<typename Error>
[[nodiscard]] ErrorText error_value(Error const& error)
{
    if constexpr (std::is_base_of_v<std::exception, Error>) {
        return ErrorText{error.what()};
    } else if constexpr (requires { error.message(); }) {
        return ErrorText{std::string{error.message()}};
    } else {
        return ErrorText{fmt::format("{}", error)};
    }
}

// The field kind a value of this type is recorded as.
template<typename Value>
[[nodiscard]] FieldValue make_field_value(Value const& value)
{
    using V = std::remove_cvref_t<Value>;
    // The order of the branches matters, since the first match wins and several types satisfy more
    // than one test.
    if constexpr (std::is_same_v<V, FieldValue>) {
        return value;
    } else if constexpr (std::is_same_v<V, Bytes> || std::is_same_v<V, ErrorText> || std::is_same_v<V, DebugText> ||
                         std::is_same_v<V, bool> || std::is_same_v<V, Int128> || std::is_same_v<V, UInt128>) {
        // bool has to be caught before the integer branches, or true would be recorded as 1.
        return FieldValue{std::in_place_type<V>, value};
    } else if constexpr (std::is_floating_point_v<V>) {
        return FieldValue{std::in_place_type<double>, static_cast<double>(value)};
    } else if constexpr (std::is_same_v<V, char>) {
        // char is an integral type too; without this earlier branch 'a' would be recorded as a
        // number.
        return FieldValue{std::in_place_type<DebugText>, DebugText{std::string(1, value)}};
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        return FieldValue{std::in_place_type<std::int64_t>, static_cast<std::int64_t>(value)};
    } else if constexpr (std::is_integral_v<V>) {
        return FieldValue{std::in_place_type<std::uint64_t>, static_cast<std::uint64_t>(value)};
    } else if constexpr (std::is_convertible_v<V const&, std::string_view>) {
        // Takes std::string and string literals alike, as a view of the caller's characters.
        return FieldValue{std::in_place_type<std::string_view>, std::string_view{value}};
    } else if constexpr (std::is_base_of_v<std::exception, V> || requires {
                             value.message();
                             value.category();
                         }) {
        // message() alone is not enough here: a type without category() that is no exception falls
        // through to its fmt text, unless the caller wraps it with error_value.
        return FieldValue{std::in_place_type<ErrorText>, error_value(value)};
    } else {
        return FieldValue{std::in_place_type<DebugText>, DebugText{fmt::format("{}", value)}};
    }
}

namespace detail {

// Turns the alternating names and values of a log call ("bytes", n, "url", url) into fields.
template<typename... Args>
[[nodiscard]] auto make_fields(std::tuple<Args...> const& names_and_values)
{
    static_assert(sizeof...(Args) % 2 == 0, "log fields are given as name, value pairs");
    return [&names_and_values]<std::size_t... I>(std::index_sequence<I...>)
    {
        static_assert(
            (std::is_convertible_v<std::tuple_element_t<2 * I, std::tuple<Args...>>, std::string_view> && ...),
            "a log field name must be a string");
        return std::array<Field, sizeof...(I)>{Field{std::string_view{std::get<2 * I>(names_and_values)},
                                                     make_field_value(std::get<2 * I + 1>(names_and_values))}...};
    }
    (std::make_index_sequence<sizeof...(Args) / 2>{});
}

} // namespace detail

} // namespace corvantile::log
