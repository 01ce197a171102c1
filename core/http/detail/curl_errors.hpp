#pragma once

#include "core/http/error.hpp"

#include <curl/curl.h>

namespace corvantile::http::detail {

// The error for a transfer that libcurl ended with `code`: its kind, and libcurl's error buffer text (its generic
// text for the code when the buffer is empty).
[[nodiscard]] Error error_from_curl(CURLcode code, char const* error_buffer);

} // namespace corvantile::http::detail
