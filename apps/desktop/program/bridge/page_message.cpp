/*
 * Reads one posted JSON text into a call, a ready notice or a refusal, or reports it as malformed.
 * The nesting depth is checked first and decides the path: a message within the limit is parsed
 * into a tree and its members are checked in turn, while a deeper one is only skimmed for enough
 * to word a refusal. On both paths the id decides whether a call can be refused by an answer,
 * since a refusal has to carry it.
 */
#include "apps/desktop/program/bridge/page_message.hpp"

#include "types/json/json_depth.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

namespace corvantile::desktop::host {

namespace {

using MessageResult = boost::system::result<PageMessage, PageMessageError>;
using types::json::MaxJsonNesting;

// Shared by both paths, so the page gets the same text whatever the nesting.
auto constexpr NoCommand = std::string_view{"The call names no command"};

MessageResult malformed(std::string why)
{
    return PageMessageError{std::move(why)};
}

// What a message nested too deep to be parsed still tells: its id, its command, and the argument whose value
// nests too deep. A SAX pass that builds nothing; the parser's own state is one bit a level.
class DeepMessageSkim
{
public:
    std::optional<std::uint64_t> id;
    std::optional<std::string> cmd;
    std::optional<std::string> deep_argument;

    bool null() { return true; }
    bool boolean(bool /*value*/) { return true; }
    bool number_integer(std::int64_t /*value*/) { return true; }
    // The parser reports only non-negative integers that fit 64 bits here; -1, 1.5 or 1.0 arrive
    // through the other number callbacks and leave `id` empty. Depth 1 is the message object
    // itself, so an "id" inside "args" is not taken for the call's.
    bool number_unsigned(std::uint64_t value)
    {
        if (depth_ == 1 && member_ == "id") {
            id = value;
        }
        return true;
    }
    bool number_float(double /*value*/, std::string const& /*text*/) { return true; }
    bool string(std::string& value)
    {
        if (depth_ == 1 && member_ == "cmd") {
            cmd = value;
        }
        return true;
    }
    bool binary(std::vector<std::uint8_t>& /*value*/) { return true; }
    bool start_object(std::size_t /*elements*/) { return open(); }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*elements*/) { return open(); }
    bool end_array() { return close(); }
    // In {"id":7,"args":{"list":[]}}, "args" is a key at depth 1 and "list" one at depth 2. Keys
    // further down are ignored, so argument_ goes on naming the argument that contains them.
    bool key(std::string& name)
    {
        if (depth_ == 1) {
            member_ = name;
        } else if (depth_ == 2 && member_ == "args") {
            argument_ = name;
        }
        return true;
    }
    bool parse_error(std::size_t /*position*/, std::string const& /*token*/, std::exception const& /*error*/)
    {
        return false;
    }

private:
    // Counts the level first, so the test holds from the first level past the limit. The first
    // argument to get there is kept, and later ones do not replace it. When "args" is an array
    // there is no key at depth 2, and no argument is named.
    bool open()
    {
        if (++depth_ > MaxJsonNesting && !deep_argument && member_ == "args" && argument_) {
            deep_argument = argument_;
        }
        return true;
    }
    bool close()
    {
        --depth_;
        // Back at depth 1 a member's value has ended, so the argument name must not carry over to
        // a later member.
        if (depth_ == 1) {
            argument_.reset();
        }
        return true;
    }

    std::size_t depth_ = 0;
    std::string member_;                  // the member of the message being read
    std::optional<std::string> argument_; // the member of "args" being read
};

MessageResult read_deep_message(std::string_view json_text)
{
    auto skim = DeepMessageSkim{};
    // A syntax error ends the skim early; what it read before still counts.
    static_cast<void>(nlohmann::json::sax_parse(json_text, &skim, nlohmann::json::input_format_t::json, false));
    // Without an id there is no call to answer, so the message is malformed rather than refused.
    // An id that follows a syntax error is not seen either.
    if (!skim.id) {
        return malformed(fmt::format("arrays and objects nest deeper than {}", MaxJsonNesting));
    }
    if (!skim.cmd || skim.cmd->empty()) {
        return PageRefusal{*skim.id, std::string{NoCommand}};
    }
    // The depth was exceeded outside a named argument, for example in another member of the
    // message, so the text names only the command.
    if (!skim.deep_argument) {
        return PageRefusal{
            *skim.id, fmt::format("The call to {} nests arrays and objects deeper than {}", *skim.cmd, MaxJsonNesting)};
    }
    return PageRefusal{*skim.id,
                       fmt::format("invalid args `{}` for command `{}`: arrays and objects nest deeper than {}",
                                   *skim.deep_argument, *skim.cmd, MaxJsonNesting)};
}

} // namespace

// Gives callers of value() a std::runtime_error with the message, carrying the location of the
// call.
void throw_exception_from_error(PageMessageError const& error, boost::source_location const& location)
{
    boost::throw_exception(std::runtime_error(error.message), location);
}

MessageResult read_page_message(std::string_view json_text)
{
    // Must come before the parse, so that a message nested too deep never becomes a tree.
    if (types::json::nests_deeper_than(json_text, MaxJsonNesting)) {
        return read_deep_message(json_text);
    }
    // With exceptions turned off, a syntax error yields a discarded value, which the next test
    // catches.
    auto message = nlohmann::json::parse(json_text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return malformed("not a JSON object");
    }
    // Tested before the id: a message with a "ready" member is never read as a call, and any
    // further member makes it malformed.
    if (auto const ready = message.find("ready"); ready != message.end()) {
        if (*ready != true || message.size() != 1) {
            return malformed("a ready message is {\"ready\": true}");
        }
        return PageReady{};
    }
    // Read before the command, because the refusal for a missing command needs the id.
    auto const id = message.find("id");
    if (id == message.end() || !id->is_number_unsigned()) {
        return malformed("`id` is not a whole number");
    }
    auto const cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<std::string const&>().empty()) {
        return PageRefusal{id->get<std::uint64_t>(), std::string{NoCommand}};
    }
    // Stays "{}" when "args" is absent or not an object: "args": [1] gives "{}", so args_json
    // holds an object in every call.
    auto args = std::string{"{}"};
    if (auto const given = message.find("args"); given != message.end() && given->is_object()) {
        args = given->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return PageCall{id->get<std::uint64_t>(), cmd->get<std::string>(), std::move(args)};
}

} // namespace corvantile::desktop::host
