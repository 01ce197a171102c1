#pragma once

#include "types/core_error.hpp"

#include <boost/system/result.hpp>

#include <string>

namespace corvantile::desktop {

// The failure of a command: the text the page receives.
struct CommandError
{
    std::string text;

    friend bool operator==(CommandError const&, CommandError const&) = default;
};

template<class T>
using CommandResult = boost::system::result<T, CommandError>;

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(CommandError const& error, boost::source_location const& location);

// A core failure reaches the page as the error's display text, unchanged.
[[nodiscard]] CommandError core_failure(types::CoreError const& error);

// The JSON text of a command's result: a record's direct form, an array of them, or a plain JSON value.
struct Answer
{
    std::string json;

    friend bool operator==(Answer const&, Answer const&) = default;
};

// The answer of a command without a result.
[[nodiscard]] Answer null_answer();
[[nodiscard]] Answer boolean_answer(bool value);
// A text result, as one JSON string.
[[nodiscard]] Answer text_answer(std::string const& text);

} // namespace corvantile::desktop
