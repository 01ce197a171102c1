#pragma once

#include <boost/system/result.hpp>

#include <string>

namespace corvantile::platform {

// Why a desktop action could not be carried out: the system's own text (a failed start of a program, a refused
// D-Bus call), shown to the user as it is.
struct ActionError
{
    std::string message;

    friend bool operator==(ActionError const&, ActionError const&) = default;
};

template<class T>
using ActionResultOf = boost::system::result<T, ActionError>;

using ActionResult = ActionResultOf<void>;

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(ActionError const& error, boost::source_location const& location);

} // namespace corvantile::platform
