#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>

#include <string>
#include <string_view>

namespace corvantile::http {

// What kind of failure an HTTP request met; callers branch on it (a time-out may be retried, an invalid request
// never is) and show the message.
enum class ErrorKind
{
    Connect,          // the server or proxy could not be reached
    Timeout,          // a time limit of the client passed
    Tls,              // the TLS handshake or the certificate check failed
    TooManyRedirects, // more than 10 redirects in a row
    ProtocolRefused,  // a scheme other than http or https, also as a redirect target
    Cancelled,        // the awaiting coroutine was cancelled or the response dropped
    InvalidRequest,   // refused before anything was sent: a bad URL, header name or header value
    Other,
};

[[nodiscard]] std::string_view to_string(ErrorKind kind) noexcept;

// A failed request or body read. `message` starts with libcurl's own error text when libcurl reported one.
struct Error
{
    ErrorKind kind = ErrorKind::Other;
    std::string message;

    friend bool operator==(Error const&, Error const&) = default;
};

template<class T>
using Result = boost::system::result<T, Error>;

// Called by Result<T>::value() on an error: throws std::runtime_error with the message.
[[noreturn]] void throw_exception_from_error(Error const& error, boost::source_location const& location);

} // namespace corvantile::http
