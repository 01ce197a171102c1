/*
 * Reads and writes queues and queue options as JSON. Weekday and PostAction have codecs of their
 * own here, which the generic record code reaches through the members listed in queue_fields.hpp.
 * The compact, indented and key-sorted outputs start from the same ordered value, so a changed
 * field shows in each of them.
 */
#include "types/queue_json.hpp"

#include "types/json/record_json.hpp"
#include "types/queue_fields.hpp"
#include "types/unicode.hpp"

namespace corvantile::types::json {

// The table of Weekday holds WeekdayRow, not EnumRow, so the UnitEnum codec does not apply. Unlike
// that codec, this one refuses the one-key object form.
template<>
struct JsonCodec<Weekday>
{
    static ReadResult<Weekday> read(Json const& value, ReadContext& context)
    {
        if (!value.is_string()) {
            return context.error(invalid_type(value, "a string"));
        }
        // "MONDAY" becomes "monday", matches long_word and gives Mon; "Mo" matches neither column
        // and fails as "mo".
        auto const lowered = to_lower_full(value.get_ref<std::string const&>());
        for (auto const& row : EnumTable<Weekday>::rows) {
            if (lowered == row.word || lowered == row.long_word) {
                return row.value;
            }
        }
        return context.error(fmt::format("Invalid weekday: {}", lowered));
    }

    static OrderedJson write(Weekday value, WriteContext& /*context*/) { return OrderedJson(enum_word(value)); }
};

template<>
struct JsonCodec<PostAction>
{
    static ReadResult<PostAction> read(Json const& value, ReadContext& context)
    {
        auto word = read_variant_word(value, context);
        if (!word) {
            return std::move(word).error();
        }
        auto const kind = enum_from_word<PostActionKind>(*word);
        if (!kind) {
            return context.error(unknown_variant_message<PostActionKind>(*word));
        }
        // A bare word is enough for kinds without data; "runcommand" alone lacks its command line
        // and is refused.
        if (value.is_string()) {
            if (*kind == PostActionKind::RunCommand) {
                return context.error("invalid type: unit variant, expected newtype variant");
            }
            return PostAction{*kind, {}};
        }
        // Only the one-key object is left here, so front() is the value stored under the word.
        auto step = context.enter(*word);
        auto const& payload = value.front();
        if (*kind == PostActionKind::RunCommand) {
            if (!payload.is_string()) {
                return context.error(invalid_type(payload, "a string"));
            }
            return PostAction::run_command(payload.get<std::string>());
        }
        if (!payload.is_null()) {
            return context.error(invalid_type(payload, "unit variant"));
        }
        // {"sleep": null} gives the same action as "sleep".
        return PostAction{*kind, {}};
    }

    static OrderedJson write(PostAction const& value, WriteContext& context)
    {
        if (value.kind != PostActionKind::RunCommand) {
            return OrderedJson(enum_word(value.kind));
        }
        auto object = OrderedJson::object();
        object[std::string{enum_word(PostActionKind::RunCommand)}] =
            JsonCodec<std::string>::write(value.command, context);
        return object;
    }
};

} // namespace corvantile::types::json

namespace corvantile::types {
namespace {

// A queue holds no path, so writing it cannot fail.
json::OrderedJson direct_value(Queue const& queue)
{
    auto context = json::WriteContext{};
    return json::write_record(queue, context);
}

} // namespace

std::string queue_to_json(Queue const& queue)
{
    return json::dump_compact(direct_value(queue));
}

std::string queues_to_json(std::vector<Queue> const& queues)
{
    auto array = json::OrderedJson::array();
    for (auto const& queue : queues) {
        array.push_back(direct_value(queue));
    }
    return json::dump_compact(array);
}

std::string queue_to_file_text(Queue const& queue)
{
    // The false keeps non-ASCII text unescaped; the replace handler puts U+FFFD for ill-formed
    // UTF-8, where the default handler would throw.
    return direct_value(queue).dump(2, ' ', false, json::OrderedJson::error_handler_t::replace);
}

nlohmann::json queue_to_value(Queue const& queue)
{
    // nlohmann::json keeps object members in a std::map, so this conversion is what gives up the
    // field order.
    return nlohmann::json(direct_value(queue));
}

ReadResult<Queue> queue_from_text(std::string_view text)
{
    // Repeated keys can be noticed only while reading text; a parsed nlohmann::json holds one
    // value per key.
    return json::read_from_text<Queue>(text, json::TextRule::WholeText);
}

ReadResult<Queue> queue_from_value(nlohmann::json const& value)
{
    return json::read_from_value<Queue>(value);
}

ReadResult<QueueOptions> queue_options_from_json(nlohmann::json const& value)
{
    return json::read_from_value<QueueOptions>(value);
}

} // namespace corvantile::types
