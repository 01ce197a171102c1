/*
 * Makes value() on a failed UpdateResult throw a std::runtime_error carrying the error's message.
 */
#include "apps/desktop/program/updater/update_error.hpp"

#include <stdexcept>

namespace corvantile::updater {

void throw_exception_from_error(UpdateError const& error, boost::source_location const&)
{
    throw std::runtime_error(error.message);
}

} // namespace corvantile::updater
