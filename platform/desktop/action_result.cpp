#include "platform/desktop/action_result.hpp"

#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace corvantile::platform {

void throw_exception_from_error(ActionError const& error, boost::source_location const& location)
{
    boost::throw_exception(std::runtime_error(error.message), location);
}

} // namespace corvantile::platform
