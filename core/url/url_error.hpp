#pragma once

#include <boost/assert/source_location.hpp>

#include <string>
#include <string_view>

namespace corvantile::url {

enum class UrlErrorKind
{
    MissingScheme,     // the text does not begin with "scheme:", as in "example.com/a.zip"
    UnsupportedScheme, // a scheme other than http and https
    MissingHost,       // nothing between "//" and the path, or only user-info and a port
    InvalidHost,       // a host name, IPv4 or IPv6 address that the URL rules refuse
    InvalidPort,       // a port that is not a decimal number from 0 to 65535
    Malformed,         // anything else libcurl refuses
};

// Why a text is not a usable http(s) URL. `message` says why and quotes the text, with its user-info masked and a
// long text shortened, so the message may be logged or shown as it is.
struct UrlError
{
    UrlErrorKind kind{};
    std::string message;

    friend bool operator==(UrlError const&, UrlError const&) = default;
};

// Makes boost::system::result<T, UrlError>::value() throw std::invalid_argument carrying the message.
[[noreturn]] void throw_exception_from_error(UrlError const& error, boost::source_location const& location);

namespace detail {

// A failure found while the input is taken apart, before it is tied to the text the caller gave.
struct Failure
{
    UrlErrorKind kind{};
    std::string reason;
};

[[noreturn]] void throw_exception_from_error(Failure const& failure, boost::source_location const& location);

// The UrlError for `failure`, quoting `input` as the caller gave it.
[[nodiscard]] UrlError describe(Failure const& failure, std::string_view input);

} // namespace detail

} // namespace corvantile::url
