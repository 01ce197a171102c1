#pragma once

#include "types/json/json_error.hpp"
#include "types/json/json_text.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvantile::types::json {

// ReadContext: what a record reader knows besides the value in hand.
//
//   - whether the value came straight from text, and then which keys the text repeated;
//   - where in the document the reader is, so that an error can name the offending value's path.
class ReadContext
{
public:
    // Reading an already parsed value: a repeated key was resolved by the parser (the last one counts).
    ReadContext() = default;

    // Reading a value parsed from text here: repeated keys of known fields are refused.
    explicit ReadContext(DuplicateKeys const& duplicates) noexcept
        : duplicates_{&duplicates}
    {}

    [[nodiscard]] bool is_duplicate(Json const& object, std::string_view key) const noexcept;

    // Scope of one step into the document (a key or an array position).
    class Step
    {
    public:
        explicit Step(ReadContext& context) noexcept
            : context_{context}
        {}
        Step(Step const&) = delete;
        Step& operator=(Step const&) = delete;
        ~Step() { context_.path_.pop_back(); }

    private:
        ReadContext& context_;
    };

    [[nodiscard]] Step enter(std::string_view key);
    [[nodiscard]] Step enter(std::size_t index);

    // A Data error at the current path.
    [[nodiscard]] ReadError error(std::string message) const;

    // A value that a streaming reader of the text would have rejected as malformed JSON (an enum in a shape
    // that is neither a string nor a one-key object, an array longer than the record): a Syntax error when
    // reading from text, a Data error for a parsed value.
    [[nodiscard]] ReadError malformed(std::string message) const;

private:
    [[nodiscard]] std::string path() const;

    DuplicateKeys const* duplicates_ = nullptr;
    std::vector<std::variant<std::string_view, std::size_t>> path_;
};

// Texts of the reader's messages.
[[nodiscard]] std::string describe(Json const& value);
[[nodiscard]] std::string invalid_type(Json const& value, std::string_view expected);
[[nodiscard]] std::string invalid_value(Json const& value, std::string_view expected);
[[nodiscard]] std::string invalid_length(std::size_t length, std::string_view expected);
[[nodiscard]] std::string missing_field(std::string_view name);
[[nodiscard]] std::string duplicate_field(std::string_view name);

} // namespace corvantile::types::json
