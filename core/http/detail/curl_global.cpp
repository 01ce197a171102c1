/*
 * Guards curl_global_init with a once_flag; a throw leaves the flag unset, so the next call tries
 * again.
 */
#include "core/http/detail/curl_global.hpp"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

namespace corvantile::http::detail {

void init_curl_once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

} // namespace corvantile::http::detail
