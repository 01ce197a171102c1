#include "core/http/error.hpp"

#include <stdexcept>

namespace corvantile::http {

std::string_view to_string(ErrorKind kind) noexcept
{
    switch (kind) {
    case ErrorKind::Connect:
        return "connect";
    case ErrorKind::Timeout:
        return "timeout";
    case ErrorKind::Tls:
        return "tls";
    case ErrorKind::TooManyRedirects:
        return "too-many-redirects";
    case ErrorKind::ProtocolRefused:
        return "protocol-refused";
    case ErrorKind::Cancelled:
        return "cancelled";
    case ErrorKind::InvalidRequest:
        return "invalid-request";
    case ErrorKind::Other:
        break;
    }
    return "other";
}

void throw_exception_from_error(Error const& error, boost::source_location const& /*location*/)
{
    throw std::runtime_error(error.message);
}

} // namespace corvantile::http
