/*
 * Parses a wire-format document into lists of entries and examples, and supplies small text
 * helpers for tests. parse_api_doc makes one pass over the lines and carries its state in three
 * pointers: the open list, the open entry and the example still waiting for blocks. An open fenced
 * block takes precedence over all other syntax until its closing fence. Malformed parts are
 * collected in the result's problems with parsing carried on, so that one run can report several;
 * joined turns such a list into one message.
 */
#include "tests/desktop/api_doc.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace corvantile::test {

namespace {

// Removes only spaces and tabs; text made of nothing else gives an empty string.
std::string trim(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    auto const last = text.find_last_not_of(" \t");
    return std::string{text.substr(first, last - first + 1)};
}

// Strips one pair and only when both ends have it: "`id`" gives "id", while "`id`." stays as it
// is.
std::string strip_backticks(std::string text)
{
    if (text.size() >= 2 && text.front() == '`' && text.back() == '`') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// A cell is the text between two bars, so whatever follows the last bar is dropped: "| `id` |
// string |" gives "`id`" and "string". In a line without a bar, npos + 1 wraps to 0 and the search
// finds nothing, which gives no cells.
std::vector<std::string> table_cells(std::string const& line)
{
    auto cells = std::vector<std::string>{};
    auto start = line.find('|') + 1;
    for (auto bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
        cells.push_back(trim(std::string_view{line}.substr(start, bar - start)));
        start = bar + 1;
    }
    return cells;
}

} // namespace

ApiDoc parse_api_doc(std::string_view text, std::map<std::string, std::size_t> const& blocks_per_kind)
{
    // The name is matched lazily so that a trailing " error" falls into the third group instead of
    // the name: "get_x error" gives the name "get_x" and the flag " error".
    static auto const Marker = std::regex{R"(^<!-- example: (\w+) (.+?)((?: error)*) -->$)"};
    auto doc = ApiDoc{};
    auto stream = std::istringstream{std::string{text}};
    auto line = std::string{};
    auto number = 0;
    // These pointers reach into doc. Map nodes stay put when others are added, but a vector may
    // move its elements, so example is taken anew after each push_back.
    std::map<std::string, DocEntry>* list = nullptr;
    DocEntry* entry = nullptr;
    DocExample* example = nullptr;
    auto blocks_wanted = std::size_t{0};
    std::optional<std::string> block;
    while (std::getline(stream, line)) {
        ++number;
        // Must come first: a heading or marker inside a fenced block is content, not structure.
        if (block) {
            if (line == "```") {
                example->blocks.push_back(std::move(*block));
                block.reset();
                // With the last wanted block stored, the example is closed and later fenced blocks
                // in the prose are passed over.
                if (example->blocks.size() == blocks_wanted) {
                    example = nullptr;
                }
            } else {
                *block += line + "\n";
            }
            continue;
        }
        auto match = std::smatch{};
        if (std::regex_match(line, match, Marker)) {
            auto const wanted = blocks_per_kind.find(match[1]);
            if (wanted == blocks_per_kind.end()) {
                doc.problems.push_back(fmt::format("line {}: no examples of the kind {}", number, match[1].str()));
                // Without this, blocks after the unknown marker would be added to the example
                // before it.
                example = nullptr;
                continue;
            }
            auto const flags = match[3].str();
            auto& examples = doc.examples[match[1]];
            examples.push_back(DocExample{match[2], flags.find(" error") != std::string::npos, {}, number});
            example = &examples.back();
            blocks_wanted = wanted->second;
        } else if (example != nullptr && (line == "```json" || line == "```http" || line == "```text")) {
            block.emplace();
        } else if (line.starts_with("## ")) {
            // A title seen before reopens its list instead of starting an empty one.
            list = &doc.lists[line.substr(3)];
            entry = nullptr;
        } else if (line.starts_with("### ")) {
            entry = nullptr;
            if (list != nullptr) {
                auto const name = strip_backticks(trim(std::string_view{line}.substr(4)));
                if (list->contains(name)) {
                    // The duplicate is reported, then parsed into the same entry: its rows are
                    // appended and its line number replaces the first.
                    doc.problems.push_back(fmt::format("{} is listed twice (line {})", name, number));
                }
                entry = &(*list)[name];
                entry->line = number;
            }
        } else if (entry != nullptr) {
            // The backtick sets argument rows apart from the table's header and separator rows.
            if (line.starts_with("| `")) {
                auto const cells = table_cells(line);
                if (cells.size() >= 2) {
                    entry->args.emplace_back(strip_backticks(cells[0]), cells[1]);
                }
            } else if (line == "Arguments: none.") {
                entry->no_arguments = true;
            } else if (line.starts_with("Answer: `")) {
                // Eight characters are "Answer: ", so the label starts at its backtick.
                entry->answer = strip_backticks(trim(std::string_view{line}.substr(8)));
            }
        }
    }
    if (example != nullptr || block) {
        doc.problems.emplace_back("the last example is incomplete");
    }
    return doc;
}

std::optional<std::string> compact_json(std::string const& block)
{
    // The false argument turns off exceptions: bad input gives a discarded value, tested below.
    auto value = nlohmann::ordered_json::parse(block, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    // An indent of -1 writes everything on one line. The replace handler substitutes invalid
    // UTF-8, where the default one would throw.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string where(DocExample const& example)
{
    return fmt::format("example of {} (line {})", example.name, example.line);
}

std::string joined(std::vector<std::string> const& problems)
{
    auto text = std::string{};
    for (auto const& problem : problems) {
        text += problem + "\n";
    }
    return text;
}

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    auto const at = text.find(from);
    // EXPECT_NE does not end the function, so the next line still has to handle a missing text and
    // returns it unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string read_text_file(char const* path)
{
    auto in = std::ifstream{path};
    return std::string{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

} // namespace corvantile::test
