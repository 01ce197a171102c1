#pragma once

#include "core/engine/download_control.hpp"
#include "core/engine/request_auth.hpp"
#include "core/http/client.hpp"
#include "types/core_error.hpp"
#include "types/download.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

namespace corvantile::engine {

// probe_transfer: what a download without segments needs to know before its plan, its size and whether the server
// serves byte ranges.
//
// STEPS
//   1. HEAD to the download's final URL when one is recorded, else to its URL. The URL that answers becomes the
//      final URL when it differs from the download's URL. 401 or 403 ends the probe with AuthRequired naming the
//      host and URL that answered; a request that cannot be sent is a Network error.
//   2. Only a 2xx answer counts: Accept-Ranges "bytes" means ranges, and its Content-Length is the size unless
//      one is recorded. An error page's length never becomes the file's size.
//   3. Without a size, a GET of "bytes=0-0": a 206 means ranges and gives the size from Content-Range; a 200
//      gives the size from Content-Length and means no ranges; anything else changes nothing, and a failure to
//      send it only loses the size.
//   The login and the cookies go where RequestAuth allows, on both requests. A pause or cancel ends the probe
//   early with whatever it has; the caller tests the flags next.
//
// Returns whether ranges are served; sets the record's `size` and `final_url` as learned.
[[nodiscard]] boost::asio::awaitable<types::Result<bool>> probe_transfer(types::Download& download,
                                                                         http::Client const& client,
                                                                         RequestAuth const& auth,
                                                                         DownloadControl const& control);

// "Partial Content": the standard reason phrase of a code ("<unknown status code>" for codes without one).
[[nodiscard]] std::string_view reason_phrase(unsigned status) noexcept;

// "206 Partial Content": the code and its standard reason phrase ("<unknown status code>" for codes without one).
[[nodiscard]] std::string status_line_text(unsigned status);

} // namespace corvantile::engine
