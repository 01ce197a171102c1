/*
 * Turns one JSON text posted by the page into a PageReady, a PageCall or an error that says why.
 * The checks run in a fixed order, ready first, then `id`, `cmd` and `args`, and the first that
 * fails decides the error text.
 */
#include "apps/desktop/host/bridge/page_message.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace corvantile::desktop::host {

namespace {

using MessageResult = boost::system::result<PageMessage, PageMessageError>;

MessageResult malformed(std::string why)
{
    return PageMessageError{std::move(why)};
}

} // namespace

void throw_exception_from_error(PageMessageError const& error, boost::source_location const& location)
{
    boost::throw_exception(std::runtime_error(error.message), location);
}

MessageResult read_page_message(std::string_view json_text)
{
    // With exceptions switched off, bad syntax comes back as a discarded value, which the next
    // check catches.
    auto message = nlohmann::json::parse(json_text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return malformed("not a JSON object");
    }
    if (auto const ready = message.find("ready"); ready != message.end()) {
        // Extra members spoil a ready message: {"ready": true, "id": 1} is refused, not read as a
        // call.
        if (*ready != true || message.size() != 1) {
            return malformed("a ready message is {\"ready\": true}");
        }
        return PageReady{};
    }
    auto const id = message.find("id");
    // The parser stores only non-negative integers that fit 64 bits as unsigned, so -1, 1.0 and
    // "1" fail here and the later read of the id loses nothing.
    if (id == message.end() || !id->is_number_unsigned()) {
        return malformed("`id` is not a whole number");
    }
    auto const cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<std::string const&>().empty()) {
        return malformed("`cmd` is not a name");
    }
    auto args = std::string{"{}"};
    if (auto const given = message.find("args"); given != message.end()) {
        if (!given->is_object()) {
            return malformed("`args` is not an object");
        }
        args = given->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return PageCall{id->get<std::uint64_t>(), cmd->get<std::string>(), std::move(args)};
}

} // namespace corvantile::desktop::host
