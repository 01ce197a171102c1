/*
 * Compares a parsed commands document with what the program does and returns the differences as
 * readable lines. parse_commands_doc splits the text into entries and examples. check_commands
 * then sets them against the command table and runs each example through the given invoke
 * function, while check_events sets them against the messages the program sends. Both look in two
 * directions, for things missing from the document and for things only the document knows. Both
 * also start from the parser's own problems, so a caller that uses both gets those twice.
 */
#include "tests/desktop/commands_doc.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace corvantile::test {

namespace {

// Appends what is wrong with one example to problems. entry is null for a name the table does not
// have, and such an example passes only as an error reply.
void check_example(DocExample const& example,
                   desktop::CommandEntry const* entry,
                   InvokeFn const& invoke,
                   std::vector<std::string>& problems)
{
    if (example.blocks.size() != 2) {
        problems.push_back(where(example) + ": needs an arguments block and a reply block");
        return;
    }
    auto const reply = compact_json(example.blocks[1]);
    if (!compact_json(example.blocks[0]) || !reply) {
        problems.push_back(where(example) + ": a block is not JSON");
        return;
    }
    // No return here: the reply is still compared below, so one example can yield two problems.
    // Valid JSON is never empty, so front() has a character to read.
    if (example.error && reply->front() != '"') {
        problems.push_back(where(example) + ": an error reply must be one JSON string");
    }
    if (entry == nullptr && !example.error) {
        problems.push_back(where(example) + ": no such command, so the example must be an error");
        return;
    }
    auto const actual = invoke(example.name, example.blocks[0]);
    // The first test is true when the outcomes disagree, since ok and error are opposites: a
    // success documented as an error, or a failure documented as a success.
    if (actual.ok == example.error || desktop::host::reply_json(actual) != *reply) {
        problems.push_back(fmt::format("{}: the document says {}{} but the command answers {}{}", where(example),
                                       example.error ? "error " : "", *reply, actual.ok ? "" : "error ",
                                       desktop::host::reply_json(actual)));
    }
}

} // namespace

CommandsDoc parse_commands_doc(std::string_view text)
{
    // The numbers agree with the block counts checked later, two for a command example and one for
    // an event example. A section that is absent gives an empty list, so its names are then
    // reported as having no entry.
    auto doc = parse_api_doc(text, {{"command", 2}, {"event", 1}});
    return CommandsDoc{std::move(doc.lists["Commands"]), std::move(doc.lists["Events"]),
                       std::move(doc.examples["command"]), std::move(doc.examples["event"]), std::move(doc.problems)};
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
            // Without an entry there is nothing to compare, so the one problem stands for the
            // command.
            continue;
        }
        auto const& entry = found->second;
        auto expected = std::vector<std::pair<std::string, std::string>>{};
        for (auto const& arg : command.args) {
            expected.emplace_back(std::string{arg.key}, arg.kind_label());
        }
        // Compared as ordered lists, so arguments documented in another order than the table's are
        // a problem too.
        if (entry.args != expected) {
            auto shown = std::string{};
            for (auto const& [key, kind] : expected) {
                shown += fmt::format(" `{}`: {};", key, kind);
            }
            problems.push_back(fmt::format("{} (line {}): the arguments are{}", name, entry.line, shown));
        }
        // The "none" remark must be there exactly when the command takes no arguments: it is
        // missing if there are none and no remark, wrong if there are arguments and a remark.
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

std::vector<std::string> check_events(CommandsDoc const& doc,
                                      std::map<std::string, std::vector<std::string>> const& sent)
{
    auto problems = doc.problems;
    // The documented messages found to match, by event, for the reverse check below.
    auto shown = std::map<std::string, std::set<std::string>>{};
    for (auto const& example : doc.event_examples) {
        auto const actual = sent.find(example.name);
        if (actual == sent.end()) {
            problems.push_back(where(example) + ": no such event");
            continue;
        }
        // Any other number of blocks, or text that is not JSON, leaves this empty and is reported
        // like a mismatch.
        auto const written = example.blocks.size() == 1 ? compact_json(example.blocks[0]) : std::nullopt;
        auto const& messages = actual->second;
        if (!written || std::find(messages.begin(), messages.end(), *written) == messages.end()) {
            problems.push_back(fmt::format("{}: the program writes {}", where(example), fmt::join(messages, " or ")));
            continue;
        }
        shown[example.name].insert(*written);
    }
    for (auto const& [name, messages] : sent) {
        if (!doc.events.contains(name)) {
            problems.push_back(name + " has no entry");
        }
        for (auto const& message : messages) {
            // An event without a matching example gets an empty set here, so each of its messages
            // is reported. If the program sends m1 and m2 and only m1 is shown, the problem names
            // m2.
            if (!shown[name].contains(message)) {
                problems.push_back(fmt::format("{} has no example of {}", name, message));
            }
        }
    }
    for (auto const& [name, entry] : doc.events) {
        if (!sent.contains(name)) {
            problems.push_back(fmt::format("{} (line {}) is no event", name, entry.line));
        }
    }
    return problems;
}

} // namespace corvantile::test
