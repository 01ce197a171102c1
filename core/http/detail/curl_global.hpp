#pragma once

namespace corvantile::http::detail {

// Initialises libcurl for the process on first call (curl_global_init is not to be raced with itself). Throws
// std::runtime_error when libcurl cannot be initialised.
void init_curl_once();

} // namespace corvantile::http::detail
