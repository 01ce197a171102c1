#pragma once

// Reads docs/commands.md and checks it against the real command table, dispatcher and event writers.
//
// The document's machine-read parts (api_doc.hpp):
//   "## Commands" and "## Events" open the two lists; "### `name`" opens one entry.
//   In a command entry: rows "| `key` | kind | meaning |" (the arguments in order) or "Arguments: none.", and
//   "Answer: `label`".
//   "<!-- example: command NAME [error] -->" is followed by two ```json blocks (the arguments,
//   then the reply: the answer, or with "error" the error text as a JSON string), and
//   "<!-- example: event NAME -->" by one ```json block (the message).
// Examples are compared after reading them as JSON with their key order kept, so a document may indent freely
// but must list keys in the order the program writes them.

#include "apps/desktop/commands/command_table.hpp"
#include "apps/desktop/host/host.hpp"
#include "tests/desktop/api_doc.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::test {

struct CommandsDoc
{
    std::map<std::string, DocEntry> commands;
    std::map<std::string, DocEntry> events;
    std::vector<DocExample> command_examples;
    std::vector<DocExample> event_examples;
    std::vector<std::string> problems; // malformed parts
};

[[nodiscard]] CommandsDoc parse_commands_doc(std::string_view text);

using InvokeFn = std::function<desktop::host::CommandReply(std::string_view name, std::string args_json)>;

// Each problem names the entry or example and what differs; no problems means the document is true.
[[nodiscard]] std::vector<std::string>
check_commands(CommandsDoc const& doc, desktop::CommandTable const& table, InvokeFn const& invoke);

// `sent`: by event name, the messages the program writes for that event's samples, one per form the payload takes.
// Every example must be one of its event's messages, and every message must be shown by an example.
[[nodiscard]] std::vector<std::string> check_events(CommandsDoc const& doc,
                                                    std::map<std::string, std::vector<std::string>> const& sent);

} // namespace corvantile::test
