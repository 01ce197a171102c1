/*
 * Turns a libcurl result code into an Error through two independent choices: the code alone picks
 * the kind, and the message prefers the transfer's own error buffer over the generic text.
 */
#include "core/http/detail/curl_errors.hpp"

namespace corvantile::http::detail {

namespace {

ErrorKind kind_of(CURLcode code) noexcept
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return ErrorKind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return ErrorKind::Timeout;
    // Handshake, verification and local certificate or engine failures share one kind, so only the
    // message tells them apart.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return ErrorKind::Tls;
    case CURLE_TOO_MANY_REDIRECTS:
        return ErrorKind::TooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ErrorKind::ProtocolRefused;
    case CURLE_URL_MALFORMAT:
        return ErrorKind::InvalidRequest;
    // Codes without a case land here, CURLE_OUT_OF_MEMORY for one.
    default:
        return ErrorKind::Other;
    }
}

} // namespace

Error error_from_curl(CURLcode code, char const* error_buffer)
{
    // A null buffer and one that starts with a terminator both select the generic text, and the
    // null test has to come first.
    auto message = error_buffer != nullptr && error_buffer[0] != '\0' ? std::string{error_buffer}
                                                                      : std::string{curl_easy_strerror(code)};
    return Error{kind_of(code), std::move(message)};
}

} // namespace corvantile::http::detail
