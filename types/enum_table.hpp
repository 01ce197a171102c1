#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace corvantile::types {

// EnumTable: the one place where an enum's words are declared.
//
// Each enum that travels as text specialises EnumTable with `rows`, an array (in declaration order) of
// rows holding at least `value`, `word` (its text in JSON, events and rows) and `name` (the variant's own
// name, used in log lines). Readers, writers, log forms and the "unknown variant" message are all
// generic code over that table.
template<class Enum>
struct EnumRow
{
    Enum value;
    std::string_view word;
    std::string_view name;
};

template<class Enum>
struct EnumTable; // specialised next to each enum

template<class Enum>
concept TabledEnum = requires
{
    EnumTable<Enum>::rows;
};

template<TabledEnum Enum>
[[nodiscard]] constexpr std::string_view enum_word(Enum value) noexcept
{
    for (auto const& row : EnumTable<Enum>::rows) {
        if (row.value == value) {
            return row.word;
        }
    }
    return {};
}

template<TabledEnum Enum>
[[nodiscard]] constexpr std::string_view enum_name(Enum value) noexcept
{
    for (auto const& row : EnumTable<Enum>::rows) {
        if (row.value == value) {
            return row.name;
        }
    }
    return {};
}

// Exact, case-sensitive match on the words.
template<TabledEnum Enum>
[[nodiscard]] constexpr std::optional<Enum> enum_from_word(std::string_view word) noexcept
{
    auto const& rows = EnumTable<Enum>::rows;
    auto const found = std::find_if(rows.begin(), rows.end(), [word](auto const& row) { return row.word == word; });
    if (found == rows.end()) {
        return std::nullopt;
    }
    return found->value;
}

// "unknown variant `{given}`, expected one of `a`, `b`, `c`" (or "expected `a`" / "expected `a` or `b`").
[[nodiscard]] std::string unknown_variant_message(std::string_view given, std::span<std::string_view const> words);

template<TabledEnum Enum>
[[nodiscard]] std::string unknown_variant_message(std::string_view given)
{
    auto const& rows = EnumTable<Enum>::rows;
    auto words = std::array<std::string_view, std::tuple_size_v<std::remove_cvref_t<decltype(rows)>>>{};
    std::transform(rows.begin(), rows.end(), words.begin(), [](auto const& row) { return row.word; });
    return unknown_variant_message(given, words);
}

} // namespace corvantile::types
