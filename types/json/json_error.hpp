#pragma once

#include <boost/system/result.hpp>

#include <string>

namespace corvantile::types {

enum class ReadErrorKind
{
    Syntax, // the text is not well-formed JSON, or not shaped as the record could ever be read from
    Data,   // well-formed JSON that does not fit the record
};

// The failure of a record reader. `message` is the user-visible text ("missing field `status`",
// "duplicate field `name`", "Invalid weekday: funday", ...); `path` locates the offending value
// ("media.variants[0].url"; empty for the value itself).
struct ReadError
{
    ReadErrorKind kind = ReadErrorKind::Data;
    std::string message;
    std::string path;

    friend bool operator==(ReadError const&, ReadError const&) = default;
};

// The failure of a record writer: only a path that is not valid UTF-8 makes one.
struct WriteError
{
    std::string message;

    friend bool operator==(WriteError const&, WriteError const&) = default;
};

template<class T>
using ReadResult = boost::system::result<T, ReadError>;

template<class T>
using WriteResult = boost::system::result<T, WriteError>;

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(ReadError const& error, boost::source_location const& location);
[[noreturn]] void throw_exception_from_error(WriteError const& error, boost::source_location const& location);

} // namespace corvantile::types
