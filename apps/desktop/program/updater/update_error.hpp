#pragma once

#include <boost/system/result.hpp>

#include <string>

namespace corvantile::updater {

// Why the updater refused a step: a sentence that names the cause, shown to the user as it is.
struct UpdateError
{
    std::string message;

    friend bool operator==(UpdateError const&, UpdateError const&) = default;
};

template<class T>
using UpdateResult = boost::system::result<T, UpdateError>;

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(UpdateError const& error, boost::source_location const& location);

} // namespace corvantile::updater
