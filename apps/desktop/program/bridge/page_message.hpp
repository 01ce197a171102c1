#pragma once

// What the page posts to the program through its script message handler (docs/host-bridge.md).
//
// RULES
//   A call is {"id": <whole number>, "cmd": <non-empty text>, "args": <object>}; "args" left out, or a value that
//   is not an object, counts as an object without members (docs/commands.md). `cmd` is a command's name or
//   "host:<area>.<op>". The page's ready() posts {"ready": true}.
//   A message with a whole-number id is always answered, since the page awaits it: one that names no command,
//   or whose arrays and objects nest deeper than types::json::MaxJsonNesting, is a refusal the program answers
//   with an error text without running anything. Anything else is malformed: the program logs an excerpt
//   (log::excerpt) and drops the message.

#include <boost/system/result.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace corvantile::desktop::host {

struct PageCall
{
    std::uint64_t id = 0;
    std::string cmd;
    std::string args_json; // an object

    friend bool operator==(PageCall const&, PageCall const&) = default;
};

struct PageReady
{
    friend bool operator==(PageReady const&, PageReady const&) = default;
};

// A call answered with `text` as its error, never run.
struct PageRefusal
{
    std::uint64_t id = 0;
    std::string text;

    friend bool operator==(PageRefusal const&, PageRefusal const&) = default;
};

using PageMessage = std::variant<PageCall, PageReady, PageRefusal>;

struct PageMessageError
{
    std::string message;
};

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(PageMessageError const& error, boost::source_location const& location);

inline auto constexpr HostOperationPrefix = std::string_view{"host:"};

// The message in `json_text`, or why it is malformed.
[[nodiscard]] boost::system::result<PageMessage, PageMessageError> read_page_message(std::string_view json_text);

} // namespace corvantile::desktop::host
