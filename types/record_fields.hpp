#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace corvantile::types {

// RecordFields: the one declaration of a record's fields.
//
// MODEL
//   A record specialises RecordFields with its `name` (as messages show it, "Download") and `fields`, a
//   tuple of Field values in the record's declared order. Each Field names its JSON key, the member it
//   binds, and what an absent key means:
//     RequiredField    absent: "missing field `{key}`"
//     OptionalField    (std::optional<T> member) absent or null: none
//     DefaultedField   absent: a stated default; null is read like any other value (and mostly refused)
//     ThreeStateField  (std::optional<std::optional<T>> member) absent: none; null: empty; else the value
//   A field marked object_only() takes no place in the positional array form.
//
//   The JSON writers and readers (types/json/record_json.hpp) and the log form (types/debug_form.hpp) are
//   generic code over this declaration; no record has hand-written ones.
//
// EXAMPLE
//   template <> struct RecordFields<Segment> {
//       static auto constexpr name = std::string_view{"Segment"};
//       static auto constexpr fields = std::tuple{field("index", &Segment::index), ...};
//   };

struct RequiredField
{};

struct OptionalField
{};

struct ThreeStateField
{};

template<class MakeDefault>
struct DefaultedField
{
    MakeDefault make_default;
};

template<class Record, class Member, class Presence>
struct Field
{
    using RecordType = Record;
    using MemberType = Member;
    using PresenceType = Presence;

    std::string_view name;
    Member Record::*member;
    Presence presence;
    bool in_array_form = true;

    [[nodiscard]] constexpr Field object_only() const noexcept
    {
        auto copy = *this;
        copy.in_array_form = false;
        return copy;
    }
};

template<class T>
struct IsOptional : std::false_type
{};

template<class T>
struct IsOptional<std::optional<T>> : std::true_type
{};

// A required field, or an optional one when the member is a std::optional.
template<class Record, class Member>
[[nodiscard]] constexpr auto field(std::string_view name, Member Record::*member) noexcept
{
    if constexpr (IsOptional<Member>::value) {
        return Field<Record, Member, OptionalField>{name, member, {}};
    } else {
        return Field<Record, Member, RequiredField>{name, member, {}};
    }
}

// A field that takes make_default() when its key is absent.
template<class Record, class Member, class MakeDefault>
[[nodiscard]] constexpr auto field(std::string_view name, Member Record::*member, MakeDefault make_default) noexcept
{
    return Field<Record, Member, DefaultedField<MakeDefault>>{name, member, {make_default}};
}

template<class Record, class Value>
[[nodiscard]] constexpr auto three_state_field(std::string_view name,
                                               std::optional<std::optional<Value>> Record::*member) noexcept
{
    return Field<Record, std::optional<std::optional<Value>>, ThreeStateField>{name, member, {}};
}

template<class Record>
struct RecordFields; // specialised in each record family's *_fields.hpp

template<class Record>
concept DescribedRecord = requires
{
    RecordFields<Record>::name;
    RecordFields<Record>::fields;
};

// Calls visit(field, index_constant) for each field in order while it returns true; returns false when a
// call stopped the walk.
template<DescribedRecord Record, class Visit>
constexpr bool for_each_field(Visit&& visit)
{
    auto const& fields = RecordFields<Record>::fields;
    return [&]<std::size_t... Index>(std::index_sequence<Index...>)
    {
        return (visit(std::get<Index>(fields), std::integral_constant<std::size_t, Index>{}) && ...);
    }
    (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>>{});
}

template<DescribedRecord Record>
inline auto constexpr FieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(RecordFields<Record>::fields)>>;

// How many fields the positional array form holds.
template<DescribedRecord Record>
[[nodiscard]] constexpr std::size_t array_form_length() noexcept
{
    auto count = std::size_t{0};
    for_each_field<Record>([&](auto const& field, auto) {
        count += field.in_array_form ? 1 : 0;
        return true;
    });
    return count;
}

} // namespace corvantile::types
