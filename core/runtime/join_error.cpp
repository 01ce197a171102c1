/*
 * Sorts the exception that ended a task into a cancelled or panicked JoinError by rethrowing it,
 * and turns such an error back into an exception.
 */
#include "core/runtime/join_error.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <stdexcept>

namespace corvantile::runtime {

JoinError error_of(std::exception_ptr const& error)
{
    try {
        // Needs a non-null pointer, since rethrowing a null one is undefined; callers test it
        // first.
        std::rethrow_exception(error);
    } catch (boost::system::system_error const& e) {
        // system_error derives from std::exception, so its handler has to come first for the code
        // to be examined.
        if (e.code() == boost::asio::error::operation_aborted) {
            return JoinError{JoinError::Kind::Cancelled, "task was cancelled"};
        }
        return JoinError{JoinError::Kind::Panicked, std::string{"task panicked: "} + e.what()};
    } catch (std::exception const& e) {
        return JoinError{JoinError::Kind::Panicked, std::string{"task panicked: "} + e.what()};
    } catch (...) {
        return JoinError{JoinError::Kind::Panicked, "task panicked: unknown exception"};
    }
}

void throw_exception_from_error(JoinError const& error, boost::source_location const&)
{
    throw std::runtime_error(error.text());
}

} // namespace corvantile::runtime
