#pragma once

// Reads the machine-read parts of a wire-format document in docs/ (commands.md, browser-api.md):
//   "## Title" opens a list; "### `name`" opens one entry of it.
//   In an entry: rows "| `key` | kind | ... |" (collected in order), "Arguments: none." and "Answer: `label`".
//   Anywhere: "<!-- example: KIND NAME [error] -->" followed by as many fenced blocks (```json, ```http,
//   ```text) as the caller expects for KIND.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::test {

struct DocExample
{
    std::string name;
    bool error = false;
    std::vector<std::string> blocks;
    int line = 0;
};

struct DocEntry
{
    std::vector<std::pair<std::string, std::string>> args; // key, kind
    bool no_arguments = false;
    std::string answer;
    int line = 0;
};

struct ApiDoc
{
    std::map<std::string, std::map<std::string, DocEntry>> lists; // by the title of their "## " heading
    std::map<std::string, std::vector<DocExample>> examples;      // by kind
    std::vector<std::string> problems;                            // malformed parts
};

// `blocks_per_kind`: how many fenced blocks follow an example of each kind; another kind is a problem.
[[nodiscard]] ApiDoc parse_api_doc(std::string_view text, std::map<std::string, std::size_t> const& blocks_per_kind);

// The JSON of a block with its key order kept, written compactly; nothing when it is not JSON.
[[nodiscard]] std::optional<std::string> compact_json(std::string const& block);

[[nodiscard]] std::string where(DocExample const& example);

// The problems of a check, one a line; empty when there are none.
[[nodiscard]] std::string joined(std::vector<std::string> const& problems);

// `text` with the first `from` replaced by `to`, for tests that make a document drift; a test failure when
// `from` is not in it.
[[nodiscard]] std::string replaced(std::string text, std::string_view from, std::string_view to);

// The whole text of a file; empty when it cannot be read.
[[nodiscard]] std::string read_text_file(char const* path);

} // namespace corvantile::test
