/*
 * Converts single values between JSON and C++ types. Every reader checks the JSON type before it
 * takes the value, and reports a mismatch as an error at the context's current path instead of
 * letting the library throw. Writers always return a value; a path that cannot be written leaves
 * its error in the WriteContext, which has to be checked once the whole record is written.
 */
#include "types/json/value_codecs.hpp"

#include "types/unicode.hpp"

#include <fmt/format.h>

namespace corvantile::types::json {

ReadResult<std::string> JsonCodec<std::string>::read(Json const& value, ReadContext& context)
{
    if (!value.is_string()) {
        return context.error(invalid_type(value, "a string"));
    }
    return value.get_ref<std::string const&>();
}

OrderedJson JsonCodec<std::string>::write(std::string const& value, WriteContext& /*context*/)
{
    // Unlike the path writer, this one records no error for bad bytes and writes whatever
    // to_valid_utf8 returns.
    return OrderedJson(to_valid_utf8(value));
}

ReadResult<bool> JsonCodec<bool>::read(Json const& value, ReadContext& context)
{
    if (!value.is_boolean()) {
        return context.error(invalid_type(value, "a boolean"));
    }
    return value.get<bool>();
}

OrderedJson JsonCodec<bool>::write(bool value, WriteContext& /*context*/)
{
    return OrderedJson(value);
}

// `max_value` is inclusive: with 255, the number 255 passes and 256 is an invalid value. A
// floating-point number is an invalid type even when whole, such as 1.0.
ReadResult<std::uint64_t>
read_unsigned(Json const& value, ReadContext& context, std::uint64_t max_value, std::string_view expected)
{
    // Must come before the signed test, because is_number_integer() is also true for unsigned
    // values; one above the signed maximum would be read as negative there.
    if (value.is_number_unsigned()) {
        auto const number = value.get<std::uint64_t>();
        if (number > max_value) {
            return context.error(invalid_value(value, expected));
        }
        return number;
    }
    // Only a negative integer is held as signed by the parser; a value built in code may hold any.
    if (value.is_number_integer()) {
        auto const number = value.get<std::int64_t>();
        // The sign is tested before the cast, since -1 would turn into the largest 64-bit number
        // and could pass the limit.
        if (number < 0 || static_cast<std::uint64_t>(number) > max_value) {
            return context.error(invalid_value(value, expected));
        }
        return static_cast<std::uint64_t>(number);
    }
    return context.error(invalid_type(value, expected));
}

ReadResult<double> JsonCodec<double>::read(Json const& value, ReadContext& context)
{
    // Integers are accepted too: 3 reads as 3.0, and one beyond 2^53 may be rounded.
    if (!value.is_number()) {
        return context.error(invalid_type(value, "f64"));
    }
    return value.get<double>();
}

OrderedJson JsonCodec<double>::write(double value, WriteContext& /*context*/)
{
    // JSON has no NaN or infinity; the library dumps either as null.
    return OrderedJson(value);
}

ReadResult<Uuid> JsonCodec<Uuid>::read(Json const& value, ReadContext& context)
{
    if (!value.is_string()) {
        return context.error(invalid_type(value, "a UUID string"));
    }
    auto id = parse_uuid(value.get_ref<std::string const&>());
    // A string of the wrong form gets a prefix before the parser's message, while the two time
    // codecs pass theirs on as it is.
    if (!id) {
        return context.error(fmt::format("UUID parsing failed: {}", id.error().message));
    }
    return *id;
}

OrderedJson JsonCodec<Uuid>::write(Uuid const& value, WriteContext& /*context*/)
{
    return OrderedJson(uuid_to_string(value));
}

ReadResult<UtcTime> JsonCodec<UtcTime>::read(Json const& value, ReadContext& context)
{
    if (!value.is_string()) {
        return context.error(invalid_type(value, "an RFC 3339 formatted date and time string"));
    }
    auto time = parse_utc_time(value.get_ref<std::string const&>());
    if (!time) {
        return context.error(time.error().message);
    }
    return *time;
}

OrderedJson JsonCodec<UtcTime>::write(UtcTime value, WriteContext& /*context*/)
{
    return OrderedJson(format_utc_time(value));
}

ReadResult<TimeOfDay> JsonCodec<TimeOfDay>::read(Json const& value, ReadContext& context)
{
    if (!value.is_string()) {
        return context.error(invalid_type(value, "a formatted time string"));
    }
    auto time = parse_time_of_day(value.get_ref<std::string const&>());
    if (!time) {
        return context.error(time.error().message);
    }
    return *time;
}

OrderedJson JsonCodec<TimeOfDay>::write(TimeOfDay value, WriteContext& /*context*/)
{
    return OrderedJson(format_time_of_day(value));
}

ReadResult<std::filesystem::path> JsonCodec<std::filesystem::path>::read(Json const& value, ReadContext& context)
{
    if (!value.is_string()) {
        return context.error(invalid_type(value, "path string"));
    }
    // The text is taken as it stands, with no check that the path exists or is absolute; an empty
    // string gives an empty path.
    return std::filesystem::path{value.get_ref<std::string const&>()};
}

OrderedJson JsonCodec<std::filesystem::path>::write(std::filesystem::path const& value, WriteContext& context)
{
    // On POSIX this is the path's own byte string, which need not be valid UTF-8, and JSON text
    // cannot carry such bytes unchanged.
    auto const& text = value.native();
    if (!is_valid_utf8(text)) {
        context.fail(std::string{InvalidUtf8PathMessage});
        // The null only fills the slot. Writing goes on with the record's other fields, and
        // write_direct_value then returns the recorded error in place of the value.
        return nullptr;
    }
    return OrderedJson(text);
}

// Gets the name of a variant from either of its forms: `"daily"` and `{"daily":5}` both give
// `daily`. The result is a view into `value` and must not outlive it. The member's content is not
// looked at, so a caller that expects or forbids one has to check that itself.
ReadResult<std::string_view> read_variant_word(Json const& value, ReadContext& context)
{
    if (value.is_string()) {
        return std::string_view{value.get_ref<std::string const&>()};
    }
    if (value.is_object()) {
        // Also rules out an empty object, for which begin() below would have no member to refer
        // to.
        if (value.size() != 1) {
            return context.malformed(invalid_value(value, "map with a single key"));
        }
        auto const& members = value.get_ref<Json::object_t const&>();
        return std::string_view{members.begin()->first};
    }
    return context.malformed(invalid_type(value, "string or map"));
}

} // namespace corvantile::types::json
