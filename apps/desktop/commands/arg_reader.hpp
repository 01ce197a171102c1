#pragma once

// Command arguments: how each argument is declared and read from a call's JSON object.
//
// MODEL
//   A command's arguments are a plain struct; ArgFields<Args> lists its members in decoding order, each with
//   its key and kind. read_args() takes them from the payload in that order: a key is looked up exactly as
//   written, members that no argument names are ignored, and a payload that is not an object counts as an
//   object without members. The first argument that cannot be taken fails the call with
//   "invalid args `{key}` for command `{command}`: {reason}", and no later argument is looked at.
//
//   Kind             accepted value               absent       null          other values
//   text             a string                     missing key  type error    type error
//   optional text    a string                     none         none          type error
//   boolean          true or false                missing key  type error    type error
//   optional bool    true or false                none         none          type error
//   optional index   an integer 0 or more         none         none          refused (also -1, 1.0, 1e0)
//   list of texts    an array of strings          missing key  type error    type error
//   record           the record's JSON form       missing key  the record reader's message
//   optional record  the record's JSON form       none         none          the record reader's message
//
//   The reason for a missing key is "command {command} missing required key {key}"; for any other refusal it is
//   the JSON reader's message ("invalid type: integer `5`, expected a string").
//
// EXAMPLE
//   struct IdArgs { std::string id; };
//   template <> struct ArgFields<IdArgs> { static auto constexpr fields = std::tuple{arg::text("id", &IdArgs::id)}; };

#include "apps/desktop/command_result.hpp"
#include "types/json/json_error.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvantile::desktop {

enum class ArgKind
{
    Text,
    OptionalText,
    Boolean,
    OptionalBoolean,
    OptionalIndex,
    TextList,
    Record,
    OptionalRecord,
};

// "text", "optional text", "boolean", "optional boolean", "optional index", "list of texts", "record",
// "optional record".
[[nodiscard]] std::string_view arg_kind_name(ArgKind kind) noexcept;

// One argument as the command table shows it.
struct ArgInfo
{
    std::string_view key;
    ArgKind kind = ArgKind::Text;
    std::string_view record; // the record's name, for the two record kinds

    // The kind's name, followed by the record's name for records ("record (DownloadUpdates)").
    [[nodiscard]] std::string kind_label() const;

    friend bool operator==(ArgInfo const&, ArgInfo const&) = default;
};

template<class Args>
struct ArgFields;

namespace arg {

using Json = nlohmann::json;

struct TextReader
{
    static auto constexpr Kind = ArgKind::Text;
    static types::ReadResult<std::string> read(Json const& value);
};

struct BooleanReader
{
    static auto constexpr Kind = ArgKind::Boolean;
    static types::ReadResult<bool> read(Json const& value);
};

struct IndexReader
{
    static auto constexpr Kind = ArgKind::OptionalIndex;
    static types::ReadResult<std::size_t> read(Json const& value);
};

struct TextListReader
{
    static auto constexpr Kind = ArgKind::TextList;
    static types::ReadResult<std::vector<std::string>> read(Json const& value);
};

template<auto ReadRecord>
struct RecordReader
{
    static auto constexpr Kind = ArgKind::Record;
    static auto read(Json const& value) { return ReadRecord(value); }
};

template<class T>
struct IsOptional : std::false_type
{};

template<class T>
struct IsOptional<std::optional<T>> : std::true_type
{};

template<class Args, class Member, class Reader>
struct Field
{
    std::string_view key;
    Member Args::*member;
    std::string_view record{};

    [[nodiscard]] constexpr ArgInfo info() const noexcept
    {
        auto kind = Reader::Kind;
        if constexpr (IsOptional<Member>::value) {
            kind = kind == ArgKind::Text      ? ArgKind::OptionalText
                   : kind == ArgKind::Boolean ? ArgKind::OptionalBoolean
                   : kind == ArgKind::Record  ? ArgKind::OptionalRecord
                                              : kind;
        }
        return ArgInfo{key, kind, record};
    }
};

template<class Args>
constexpr auto text(std::string_view key, std::string Args::*member)
{
    return Field<Args, std::string, TextReader>{key, member};
}

template<class Args>
constexpr auto optional_text(std::string_view key, std::optional<std::string> Args::*member)
{
    return Field<Args, std::optional<std::string>, TextReader>{key, member};
}

template<class Args>
constexpr auto boolean(std::string_view key, bool Args::*member)
{
    return Field<Args, bool, BooleanReader>{key, member};
}

template<class Args>
constexpr auto optional_boolean(std::string_view key, std::optional<bool> Args::*member)
{
    return Field<Args, std::optional<bool>, BooleanReader>{key, member};
}

template<class Args>
constexpr auto optional_index(std::string_view key, std::optional<std::size_t> Args::*member)
{
    return Field<Args, std::optional<std::size_t>, IndexReader>{key, member};
}

template<class Args>
constexpr auto text_list(std::string_view key, std::vector<std::string> Args::*member)
{
    return Field<Args, std::vector<std::string>, TextListReader>{key, member};
}

// `ReadRecord`: the record's reader of already parsed JSON, types::ReadResult<T>(Json const&).
template<auto ReadRecord, class Args, class T>
constexpr auto record(std::string_view key, std::string_view record_name, T Args::*member)
{
    return Field<Args, T, RecordReader<ReadRecord>>{key, member, record_name};
}

template<auto ReadRecord, class Args, class T>
constexpr auto optional_record(std::string_view key, std::string_view record_name, std::optional<T> Args::*member)
{
    return Field<Args, std::optional<T>, RecordReader<ReadRecord>>{key, member, record_name};
}

[[nodiscard]] std::string missing_key_reason(std::string_view command, std::string_view key);
[[nodiscard]] CommandError invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// Takes one argument; the reason when it cannot be taken.
template<class Args, class Member, class Reader>
std::optional<std::string>
take(Field<Args, Member, Reader> const& field, Json const& payload, std::string_view command, Args& args)
{
    auto const* value = static_cast<Json const*>(nullptr);
    if (payload.is_object()) {
        if (auto const found = payload.find(field.key); found != payload.end()) {
            value = &*found;
        }
    }
    auto& target = args.*(field.member);
    if constexpr (IsOptional<Member>::value) {
        if (value == nullptr || value->is_null()) {
            target.reset();
            return std::nullopt;
        }
    } else if (value == nullptr) {
        return missing_key_reason(command, field.key);
    }
    auto read = Reader::read(*value);
    if (!read) {
        return std::move(read).error().message;
    }
    target = std::move(*read);
    return std::nullopt;
}

} // namespace arg

// The arguments of `command` from its payload, in the order ArgFields<Args> lists them.
template<class Args>
[[nodiscard]] CommandResult<Args> read_args(std::string_view command, nlohmann::json const& payload)
{
    auto args = Args{};
    auto failure = std::optional<CommandError>{};
    auto const take_one = [&](auto const& field) {
        if (auto reason = arg::take(field, payload, command, args)) {
            failure = arg::invalid_args(field.key, command, *reason);
        }
        return !failure;
    };
    std::apply([&](auto const&... fields) { static_cast<void>((take_one(fields) && ...)); }, ArgFields<Args>::fields);
    if (failure) {
        return std::move(*failure);
    }
    return args;
}

template<class Args>
[[nodiscard]] std::vector<ArgInfo> arg_infos()
{
    return std::apply([](auto const&... fields) { return std::vector<ArgInfo>{fields.info()...}; },
                      ArgFields<Args>::fields);
}

} // namespace corvantile::desktop
