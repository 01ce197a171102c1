#pragma once

#include "types/json/json_error.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::types::json {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// How much of a JSON text a reader looks at.
enum class TextRule
{
    // One value from the start (leading white space skipped); whatever follows it is not examined.
    // Request bodies of the browser integration server.
    FirstValue,
    // One value with nothing but JSON white space (space, tab, line feed, carriage return) around it.
    // Queue files and the settings row's JSON columns.
    WholeText,
};

// The keys that a JSON text gave more than once in one object. The parsed value keeps one member per key;
// this remembers the repetition so that record readers can refuse it ("duplicate field `{}`") while readers
// of already parsed values (command arguments, the import document) never see one.
class DuplicateKeys
{
public:
    void add(Json::object_t const* object, std::string key);
    [[nodiscard]] bool contains(Json::object_t const* object, std::string_view key) const noexcept;

private:
    std::vector<std::pair<Json::object_t const*, std::string>> entries_;
};

struct ParsedText
{
    Json value;
    DuplicateKeys duplicates; // refers to objects inside `value`, which stay in place when it moves
};

// Parses a JSON text (never with a byte-order mark, which the JSON library would otherwise skip).
// Failures are Syntax errors carrying the parser's message with its line and column.
[[nodiscard]] ReadResult<ParsedText> parse_json_text(std::string_view text, TextRule rule);

// The compact text of a value: no white space; strings as UTF-8 with the escapes JSON requires.
[[nodiscard]] std::string dump_compact(OrderedJson const& value);
[[nodiscard]] std::string dump_compact(Json const& value);

} // namespace corvantile::types::json
