#pragma once

#include "types/json/read_context.hpp"
#include "types/json/value_codecs.hpp"
#include "types/record_fields.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvantile::types::json {

// The JSON forms of every record, generic over its RecordFields declaration.
//
// WRITING
//   The direct form: an object with every field's key in declared order, absent optionals as null,
//   written compactly (write_direct_text) or kept as an insertion-ordered value (write_direct_value, e.g.
//   for a pretty-printed file). The value form: the same members in a JSON value whose objects are sorted
//   maps, so its text lists keys in ascending byte order at every level (write_sorted_value).
//
// READING
//   An object: keys matched exactly, unknown keys skipped, each present field read by its codec, then
//   every absent field by its presence rule ("missing field `{}`" for the first required one in declared
//   order). Members are visited in the order the parsed object holds them (ascending key order), so the
//   first bad value in that order is the one reported. A key that the text repeated is refused with
//   "duplicate field `{}`" when the value comes straight from text (read_from_text); an already parsed
//   value has one member per key, the last one given.
//   An array: the values of the array-form fields in declared order, null standing for an absent
//   optional; fewer elements fail with "invalid length {n}, expected struct X with N elements", more with
//   "... expected fewer elements in array".
//   Anything else: "invalid type: ..., expected struct X".

template<DescribedRecord Record>
[[nodiscard]] ReadResult<Record> read_record(Json const& value, ReadContext& context);

template<DescribedRecord Record>
[[nodiscard]] OrderedJson write_record(Record const& record, WriteContext& context);

template<DescribedRecord Record>
struct JsonCodec<Record>
{
    static ReadResult<Record> read(Json const& value, ReadContext& context)
    {
        return read_record<Record>(value, context);
    }
    static OrderedJson write(Record const& value, WriteContext& context) { return write_record(value, context); }
};

namespace detail {

template<class Member>
OrderedJson write_member(Member const& value, WriteContext& context)
{
    if constexpr (IsOptional<Member>::value) {
        return value ? write_member(*value, context) : OrderedJson(nullptr);
    } else {
        return JsonCodec<Member>::write(value, context);
    }
}

template<class Target, class Codec>
std::optional<ReadError> read_into(Target& target, Json const& value, ReadContext& context)
{
    auto read = Codec::read(value, context);
    if (!read) {
        return std::move(read).error();
    }
    target = std::move(*read);
    return std::nullopt;
}

// A field whose key (or array element) is present.
template<class Record, class Member, class Presence>
std::optional<ReadError>
read_present(Record& record, Field<Record, Member, Presence> const& field, Json const& value, ReadContext& context)
{
    auto& target = record.*(field.member);
    if constexpr (std::is_same_v<Presence, OptionalField>) {
        if (value.is_null()) {
            target.reset();
            return std::nullopt;
        }
        return read_into<Member, JsonCodec<typename Member::value_type>>(target, value, context);
    } else if constexpr (std::is_same_v<Presence, ThreeStateField>) {
        if (value.is_null()) {
            target.emplace(std::nullopt);
            return std::nullopt;
        }
        auto read = JsonCodec<typename Member::value_type::value_type>::read(value, context);
        if (!read) {
            return std::move(read).error();
        }
        target.emplace(std::in_place, std::move(*read));
        return std::nullopt;
    } else {
        return read_into<Member, JsonCodec<Member>>(target, value, context);
    }
}

// A field whose key is absent (or that the array form leaves out).
template<class Record, class Member, class Presence>
std::optional<ReadError>
read_absent(Record& record, Field<Record, Member, Presence> const& field, ReadContext const& context)
{
    auto& target = record.*(field.member);
    if constexpr (std::is_same_v<Presence, RequiredField>) {
        return context.error(missing_field(field.name));
    } else if constexpr (std::is_same_v<Presence, OptionalField> || std::is_same_v<Presence, ThreeStateField>) {
        target.reset();
        return std::nullopt;
    } else {
        target = field.presence.make_default();
        return std::nullopt;
    }
}

template<DescribedRecord Record>
ReadResult<Record> read_object(Json const& object, ReadContext& context)
{
    auto record = Record{};
    auto present = std::array<bool, FieldCount<Record>>{};
    auto failure = std::optional<ReadError>{};
    for (auto const& member : object.get_ref<Json::object_t const&>()) {
        // Named, not a structured binding: clang before 16 (clang-tidy 14 among them) cannot capture bindings.
        auto const& key = member.first;
        auto const& value = member.second;
        for_each_field<Record>([&](auto const& field, auto index) {
            if (field.name != key) {
                return true;
            }
            if (context.is_duplicate(object, key)) {
                failure = context.error(duplicate_field(field.name));
            } else {
                present[index] = true;
                auto step = context.enter(field.name);
                failure = read_present(record, field, value, context);
            }
            return false;
        });
        if (failure) {
            return std::move(*failure);
        }
    }
    for_each_field<Record>([&](auto const& field, auto index) {
        if (!present[index]) {
            failure = read_absent(record, field, context);
        }
        return !failure;
    });
    if (failure) {
        return std::move(*failure);
    }
    return record;
}

template<DescribedRecord Record>
ReadResult<Record> read_array(Json const& array, ReadContext& context)
{
    auto constexpr Length = array_form_length<Record>();
    auto record = Record{};
    auto position = std::size_t{0};
    auto failure = std::optional<ReadError>{};
    for_each_field<Record>([&](auto const& field, auto) {
        if (!field.in_array_form) {
            failure = read_absent(record, field, context);
        } else if (position >= array.size()) {
            failure = context.error(invalid_length(
                array.size(), fmt::format("struct {} with {} elements", RecordFields<Record>::name, Length)));
        } else {
            auto step = context.enter(position);
            failure = read_present(record, field, array[position], context);
            ++position;
        }
        return !failure;
    });
    if (failure) {
        return std::move(*failure);
    }
    if (array.size() > Length) {
        return context.malformed(invalid_length(array.size(), "fewer elements in array"));
    }
    return record;
}

} // namespace detail

template<DescribedRecord Record>
ReadResult<Record> read_record(Json const& value, ReadContext& context)
{
    if (value.is_object()) {
        return detail::read_object<Record>(value, context);
    }
    if (value.is_array()) {
        return detail::read_array<Record>(value, context);
    }
    return context.error(invalid_type(value, fmt::format("struct {}", RecordFields<Record>::name)));
}

template<DescribedRecord Record>
OrderedJson write_record(Record const& record, WriteContext& context)
{
    auto object = OrderedJson::object();
    for_each_field<Record>([&](auto const& field, auto) {
        object[std::string{field.name}] = detail::write_member(record.*(field.member), context);
        return true;
    });
    return object;
}

// Reading an already parsed value (command arguments, the import document).
template<class T>
[[nodiscard]] ReadResult<T> read_from_value(Json const& value)
{
    auto context = ReadContext{};
    return JsonCodec<T>::read(value, context);
}

// Reading straight from text (request bodies, queue files, settings columns): repeated keys are refused.
template<class T>
[[nodiscard]] ReadResult<T> read_from_text(std::string_view text, TextRule rule)
{
    auto parsed = parse_json_text(text, rule);
    if (!parsed) {
        return std::move(parsed).error();
    }
    auto context = ReadContext{parsed->duplicates};
    return JsonCodec<T>::read(parsed->value, context);
}

template<class T>
[[nodiscard]] WriteResult<OrderedJson> write_direct_value(T const& value)
{
    auto context = WriteContext{};
    auto written = JsonCodec<T>::write(value, context);
    if (context.error) {
        return std::move(*context.error);
    }
    // Spelled out: the error type is constructible from a JSON value too, which hides the value constructor.
    return WriteResult<OrderedJson>{boost::system::in_place_value, std::move(written)};
}

template<class T>
[[nodiscard]] WriteResult<std::string> write_direct_text(T const& value)
{
    auto written = write_direct_value(value);
    if (!written) {
        return std::move(written).error();
    }
    return WriteResult<std::string>{boost::system::in_place_value, dump_compact(*written)};
}

// The compact direct text of a value without paths, which therefore cannot fail to be written.
template<class T>
[[nodiscard]] std::string write_pathless_text(T const& value)
{
    auto context = WriteContext{};
    return dump_compact(JsonCodec<T>::write(value, context));
}

template<class T>
[[nodiscard]] WriteResult<Json> write_sorted_value(T const& value)
{
    auto written = write_direct_value(value);
    if (!written) {
        return std::move(written).error();
    }
    return WriteResult<Json>{boost::system::in_place_value, Json(*written)};
}

} // namespace corvantile::types::json
