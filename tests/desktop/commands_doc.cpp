#include "tests/desktop/commands_doc.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace corvantile::test {

namespace {

std::string trim(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    auto const last = text.find_last_not_of(" \t");
    return std::string{text.substr(first, last - first + 1)};
}

std::string strip_backticks(std::string text)
{
    if (text.size() >= 2 && text.front() == '`' && text.back() == '`') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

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

// The JSON of an example with its key order kept, written compactly; nothing when it is not JSON.
std::optional<std::string> compact(std::string const& block)
{
    auto value = nlohmann::ordered_json::parse(block, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string where(DocExample const& example)
{
    return fmt::format("example of {} (line {})", example.name, example.line);
}

void check_example(DocExample const& example,
                   desktop::CommandEntry const* entry,
                   InvokeFn const& invoke,
                   std::vector<std::string>& problems)
{
    if (example.blocks.size() != 2) {
        problems.push_back(where(example) + ": needs an arguments block and a reply block");
        return;
    }
    auto const reply = compact(example.blocks[1]);
    if (!compact(example.blocks[0]) || !reply) {
        problems.push_back(where(example) + ": a block is not JSON");
        return;
    }
    if (example.error && reply->front() != '"') {
        problems.push_back(where(example) + ": an error reply must be one JSON string");
    }
    if (entry == nullptr && (!example.error || example.pending)) {
        problems.push_back(where(example) + ": no such command, so the example must be an error and not pending");
        return;
    }
    auto const actual = invoke(example.name, example.blocks[0]);
    if (example.pending) {
        if (entry->has_body) {
            problems.push_back(where(example) + ": marked pending, but the command has its body now");
        } else if (actual != desktop::host::failure_reply(desktop::not_available_text(example.name))) {
            problems.push_back(where(example) + ": arguments refused: " + actual.text);
        }
        return;
    }
    if (actual.ok == example.error || desktop::host::reply_json(actual) != *reply) {
        problems.push_back(fmt::format("{}: the document says {}{} but the command answers {}{}", where(example),
                                       example.error ? "error " : "", *reply, actual.ok ? "" : "error ",
                                       desktop::host::reply_json(actual)));
    }
}

} // namespace

CommandsDoc parse_commands_doc(std::string_view text)
{
    static auto const Marker = std::regex{R"(^<!-- example: (command|event) (\S+)((?: error| pending)*) -->$)"};
    auto doc = CommandsDoc{};
    auto stream = std::istringstream{std::string{text}};
    auto line = std::string{};
    auto number = 0;
    std::map<std::string, DocEntry>* list = nullptr;
    DocEntry* entry = nullptr;
    DocExample* example = nullptr;
    auto blocks_wanted = std::size_t{0};
    std::optional<std::string> block;
    while (std::getline(stream, line)) {
        ++number;
        if (block) {
            if (line == "```") {
                example->blocks.push_back(std::move(*block));
                block.reset();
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
            auto& examples = match[1] == "command" ? doc.command_examples : doc.event_examples;
            auto const flags = match[3].str();
            examples.push_back(DocExample{match[2],
                                          flags.find(" error") != std::string::npos,
                                          flags.find(" pending") != std::string::npos,
                                          {},
                                          number});
            example = &examples.back();
            blocks_wanted = match[1] == "command" ? 2 : 1;
        } else if (example != nullptr && line == "```json") {
            block.emplace();
        } else if (line.starts_with("## ")) {
            list = line == "## Commands" ? &doc.commands : line == "## Events" ? &doc.events : nullptr;
            entry = nullptr;
        } else if (line.starts_with("### ")) {
            entry = nullptr;
            if (list != nullptr) {
                auto const name = strip_backticks(trim(std::string_view{line}.substr(4)));
                if (list->contains(name)) {
                    doc.problems.push_back(fmt::format("{} is listed twice (line {})", name, number));
                }
                entry = &(*list)[name];
                entry->line = number;
            }
        } else if (entry != nullptr && list == &doc.commands) {
            if (line.starts_with("| `")) {
                auto const cells = table_cells(line);
                if (cells.size() >= 2) {
                    entry->args.emplace_back(strip_backticks(cells[0]), cells[1]);
                }
            } else if (line == "Arguments: none.") {
                entry->no_arguments = true;
            } else if (line.starts_with("Answer: `")) {
                entry->answer = strip_backticks(trim(std::string_view{line}.substr(8)));
            }
        }
    }
    if (example != nullptr || block) {
        doc.problems.push_back("the last example is incomplete");
    }
    return doc;
}

std::vector<std::string>
check_commands(CommandsDoc const& doc, desktop::CommandTable const& table, InvokeFn const& invoke)
{
    auto problems = doc.problems;
    for (auto const& command : table.entries()) {
        auto const name = std::string{command.name};
        auto const found = doc.commands.find(name);
        if (found == doc.commands.end()) {
            problems.push_back(name + " has no entry");
            continue;
        }
        auto const& entry = found->second;
        auto expected = std::vector<std::pair<std::string, std::string>>{};
        for (auto const& arg : command.args) {
            expected.emplace_back(std::string{arg.key}, arg.kind_label());
        }
        if (entry.args != expected) {
            auto shown = std::string{};
            for (auto const& [key, kind] : expected) {
                shown += fmt::format(" `{}`: {};", key, kind);
            }
            problems.push_back(fmt::format("{} (line {}): the arguments are{}", name, entry.line, shown));
        }
        if (expected.empty() != entry.no_arguments) {
            problems.push_back(fmt::format("{} (line {}): \"Arguments: none.\" is {}", name, entry.line,
                                           expected.empty() ? "missing" : "wrong"));
        }
        if (entry.answer != desktop::result_kind_name(command.result)) {
            problems.push_back(fmt::format("{} (line {}): the answer is `{}`", name, entry.line,
                                           desktop::result_kind_name(command.result)));
        }
        auto const examples = std::count_if(doc.command_examples.begin(), doc.command_examples.end(),
                                            [&](DocExample const& example) { return example.name == name; });
        if (examples == 0) {
            problems.push_back(name + " has no example");
        }
    }
    for (auto const& [name, entry] : doc.commands) {
        if (table.find(name) == nullptr) {
            problems.push_back(fmt::format("{} (line {}) is no command", name, entry.line));
        }
    }
    for (auto const& example : doc.command_examples) {
        check_example(example, table.find(example.name), invoke, problems);
    }
    return problems;
}

std::vector<std::string> check_events(CommandsDoc const& doc, std::map<std::string, std::string> const& forwarded)
{
    auto problems = doc.problems;
    auto exemplified = std::set<std::string>{};
    for (auto const& example : doc.event_examples) {
        exemplified.insert(example.name);
        auto const actual = forwarded.find(example.name);
        if (actual == forwarded.end()) {
            problems.push_back(where(example) + ": no such event");
            continue;
        }
        auto const written = example.blocks.size() == 1 ? compact(example.blocks[0]) : std::nullopt;
        if (written != actual->second) {
            problems.push_back(fmt::format("{}: the forwarder writes {}", where(example), actual->second));
        }
    }
    for (auto const& [name, message] : forwarded) {
        if (!doc.events.contains(name)) {
            problems.push_back(name + " has no entry");
        }
        if (!exemplified.contains(name)) {
            problems.push_back(name + " has no example");
        }
    }
    for (auto const& [name, entry] : doc.events) {
        if (!forwarded.contains(name)) {
            problems.push_back(fmt::format("{} (line {}) is no event", name, entry.line));
        }
    }
    return problems;
}

} // namespace corvantile::test
