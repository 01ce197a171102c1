/*
 * Throws a reader's or writer's error as a std::runtime_error with the given source location. Only
 * the message survives, so code that needs a ReadError's kind or path has to examine the result
 * before calling value().
 */
#include "types/json/json_error.hpp"

#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace corvantile::types {

void throw_exception_from_error(ReadError const& error, boost::source_location const& location)
{
    boost::throw_exception(std::runtime_error(error.message), location);
}

void throw_exception_from_error(WriteError const& error, boost::source_location const& location)
{
    boost::throw_exception(std::runtime_error(error.message), location);
}

} // namespace corvantile::types
