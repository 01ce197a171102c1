#pragma once

#include <boost/system/result.hpp>

#include <string>

namespace corvantile::types {

// The failure of one of the small text readers (identifiers, date-times, times of day). The message is
// user-visible: commands and record readers pass it on unchanged.
struct ParseError
{
    std::string message;

    friend bool operator==(ParseError const&, ParseError const&) = default;
};

template<class T>
using ParseResult = boost::system::result<T, ParseError>;

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(ParseError const& error, boost::source_location const& location);

} // namespace corvantile::types
