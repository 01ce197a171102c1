/*
 * Turns core errors and plain values into the texts a command hands to the page.
 */
#include "apps/desktop/command_result.hpp"

#include "types/json/json_text.hpp"

#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace corvantile::desktop {

void throw_exception_from_error(CommandError const& error, boost::source_location const& location)
{
    boost::throw_exception(std::runtime_error(error.text), location);
}

CommandError core_failure(types::CoreError const& error)
{
    return CommandError{types::to_string(error)};
}

Answer null_answer()
{
    return Answer{"null"};
}

Answer boolean_answer(bool value)
{
    return Answer{value ? "true" : "false"};
}

Answer text_answer(std::string const& text)
{
    // Dumping through the JSON type adds the quotes and escapes, so a text holding a quote or line
    // break stays one valid JSON string.
    return Answer{types::json::dump_compact(types::json::Json(text))};
}

} // namespace corvantile::desktop
