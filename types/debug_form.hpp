#pragma once

#include "types/enum_table.hpp"
#include "types/record_fields.hpp"
#include "types/time_of_day.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvantile::types {

// The log form of records, generic over their field tables:
//   Name { field: value, ... }    a record
//   None / Some(value)            an optional
//   [a, b]                        a list
//   "text"                        a text, with \" \\ \n \r \t and \u{..} escapes
//   Mon                           an enum value, by its name
// Types with another form specialise DebugForm.
template<class T>
struct DebugForm;

[[nodiscard]] std::string debug_quoted(std::string_view text);

template<class T>
[[nodiscard]] std::string debug_form(T const& value);

template<class T>
struct IsVector : std::false_type
{};

template<class T>
struct IsVector<std::vector<T>> : std::true_type
{};

template<class T>
std::string debug_form(T const& value)
{
    if constexpr (IsOptional<T>::value) {
        return value ? fmt::format("Some({})", debug_form(*value)) : std::string{"None"};
    } else if constexpr (IsVector<T>::value) {
        auto text = std::string{"["};
        for (auto const& element : value) {
            text += fmt::format("{}{}", text.size() > 1 ? ", " : "", debug_form(element));
        }
        return text + "]";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return debug_quoted(value);
    } else if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T>) {
        return fmt::format("{}", value);
    } else if constexpr (std::is_same_v<T, TimeOfDay>) {
        return format_time_of_day(value);
    } else if constexpr (TabledEnum<T>) {
        return std::string{enum_name(value)};
    } else if constexpr (DescribedRecord<T>) {
        auto text = fmt::format("{} {{ ", RecordFields<T>::name);
        auto first = true;
        for_each_field<T>([&](auto const& field, auto) {
            text += fmt::format("{}{}: {}", first ? "" : ", ", field.name, debug_form(value.*(field.member)));
            first = false;
            return true;
        });
        return text + " }";
    } else {
        return DebugForm<T>::write(value);
    }
}

} // namespace corvantile::types
