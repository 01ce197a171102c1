/*
 * Parses JSON text into a value while remembering repeated keys, and dumps values back to compact
 * text. The parser drives RecordingDomBuilder by events: a start event places an empty container
 * and pushes its address on a stack, key() picks the slot for the next value, and an end event
 * pops the stack. DuplicateKeys identifies an object by the address of its member map, so lookups
 * work only against the value that was parsed, which may be moved but not replaced by a copy.
 */
#include "types/json/json_text.hpp"

#include <algorithm>

namespace corvantile::types::json {
namespace {

auto constexpr ByteOrderMark = std::string_view{"\xEF\xBB\xBF"};

// Builds the value like the library's own DOM parser, but notes keys that an object repeats.
class RecordingDomBuilder final : public nlohmann::json_sax<Json>
{
public:
    RecordingDomBuilder(Json& root, DuplicateKeys& duplicates)
        : root_{root}
        , duplicates_{duplicates}
    {}

    bool null() override { return place(nullptr); }
    bool boolean(bool value) override { return place(value); }
    bool number_integer(number_integer_t value) override { return place(value); }
    bool number_unsigned(number_unsigned_t value) override { return place(value); }
    bool number_float(number_float_t value, string_t const& /*text*/) override { return place(value); }
    bool string(string_t& value) override { return place(std::move(value)); }
    bool binary(binary_t& value) override { return place(Json::binary(std::move(value))); }

    bool start_object(std::size_t /*size*/) override
    {
        // The empty object is put in its final place before its members arrive; they are then
        // written through the stored pointer.
        open_.push_back(add(Json::object()));
        return true;
    }

    bool key(string_t& key) override
    {
        auto& object = open_.back()->get_ref<Json::object_t&>();
        // An existing member is kept here and overwritten by the value that follows:
        // `{"a":1,"a":2}` ends with a = 2 and one recorded repeat.
        auto [member, inserted] = object.try_emplace(key);
        if (!inserted) {
            // Records the address of the map, not of the Json holding it: the holder moves when an
            // enclosing array grows, the map does not.
            duplicates_.add(&object, key);
        }
        // A nested object overwrites this pointer with its own members. That does no harm, since
        // key() is called again before the outer object's next value.
        member_ = &member->second;
        return true;
    }

    bool end_object() override
    {
        open_.pop_back();
        return true;
    }

    bool start_array(std::size_t /*size*/) override
    {
        open_.push_back(add(Json::array()));
        return true;
    }

    bool end_array() override
    {
        open_.pop_back();
        return true;
    }

    bool parse_error(std::size_t /*position*/,
                     std::string const& /*last_token*/,
                     nlohmann::detail::exception const& error) override
    {
        // The parser reports the error here without throwing it, so the text must be kept;
        // returning false then makes sax_parse fail.
        message_ = error.what();
        return false;
    }

    [[nodiscard]] std::string const& message() const noexcept { return message_; }

private:
    bool place(Json value)
    {
        add(std::move(value));
        return true;
    }

    // Places a value where the parser is (the root, the next array element, or the member of the last key)
    // and returns where it now lives. Array elements may move when later ones are added, but only after
    // they are complete; an object's members never move.
    Json* add(Json value)
    {
        // True only for the top-level value: in `[1]` the array becomes the root, and 1 then finds
        // it on the stack.
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        if (auto* parent = open_.back(); parent->is_array()) {
            auto& elements = parent->get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    Json& root_;
    DuplicateKeys& duplicates_;
    // Containers started but not yet ended, innermost last.
    std::vector<Json*> open_;
    // Read only while the innermost open container is an object, by which time key() has set it.
    Json* member_ = nullptr;
    std::string message_;
};

// "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without the bracketed tag.
std::string without_exception_tag(std::string message)
{
    if (message.starts_with('[')) {
        // `end` is the position of the closing bracket, so erasing two bytes more removes the
        // bracket and the space. A message without this form passes unchanged.
        if (auto const end = message.find("] "); end != std::string::npos) {
            message.erase(0, end + 2);
        }
    }
    return message;
}

} // namespace

void DuplicateKeys::add(Json::object_t const* object, std::string key)
{
    // A key given three times in one object is still stored once.
    if (!contains(object, key)) {
        entries_.emplace_back(object, std::move(key));
    }
}

bool DuplicateKeys::contains(Json::object_t const* object, std::string_view key) const noexcept
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](auto const& entry) { return entry.first == object && entry.second == key; });
}

ReadResult<ParsedText> parse_json_text(std::string_view text, TextRule rule)
{
    if (text.starts_with(ByteOrderMark)) {
        // Worded like the parser's errors after their tag is removed, so callers see one style.
        return ReadError{ReadErrorKind::Syntax,
                         "parse error at line 1, column 1: syntax error while parsing value - a byte-order mark "
                         "is not allowed",
                         {}};
    }
    auto parsed = ParsedText{};
    auto builder = RecordingDomBuilder{parsed.value, parsed.duplicates};
    // Strict parsing refuses trailing text: `1 x` fails under WholeText but yields 1 under
    // FirstValue.
    auto const strict = rule == TextRule::WholeText;
    if (!Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, strict)) {
        return ReadError{ReadErrorKind::Syntax, without_exception_tag(builder.message()), {}};
    }
    return parsed;
}

// An indent of -1 puts everything on one line. Invalid UTF-8 is written as the replacement
// character, where the library's default handler would throw.
std::string dump_compact(OrderedJson const& value)
{
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string dump_compact(Json const& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace corvantile::types::json
