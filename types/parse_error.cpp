/*
 * Turns value() on a failed ParseResult into a std::runtime_error carrying the reader's message
 * and the caller's location.
 */
#include "types/parse_error.hpp"

#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace corvantile::types {

void throw_exception_from_error(ParseError const& error, boost::source_location const& location)
{
    boost::throw_exception(std::runtime_error(error.message), location);
}

} // namespace corvantile::types
