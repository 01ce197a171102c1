#pragma once

#include "core/http/client.hpp"
#include "core/url/url.hpp"
#include "types/core_error.hpp"
#include "types/probe_result.hpp"

#include <boost/asio/awaitable.hpp>

#include <string_view>

namespace corvantile::core {

// The name of a link that yields none of its own.
inline auto constexpr FallbackFilename = std::string_view{"download"};

// probe_link: what a link will deliver, learned before it is added, without downloading it.
//
// REQUESTS
//   A HEAD to the link, and only when that gives no size, a GET of "bytes=0-0" to the URL the HEAD ended at. Both
//   carry only what the client adds itself (no cookies, no login, no referrer); redirects are the client's. No
//   body is ever read.
//
// WHAT COUNTS
//   401 or 403 to the HEAD ends the probe: a login is required, and nothing else is known. Size, range support,
//   Content-Type and Content-Disposition come only from 2xx answers (an error page describes itself, not the
//   file), plus the total of a 416's Content-Range, which is the resource's length. Any other answer only names
//   the final URL. From the GET, a Content-Range total gives the size and means ranges; a 200 means no ranges
//   and gives its Content-Length as the size only above MinFullGetLengthBytes; a 206 means ranges.
//
// NAME
//   The Content-Disposition name when it sanitizes to one, else the link's own last segment (never the final
//   URL's), else "download"; a name without an extension gets the Content-Type's one from the table
//   (content_type_extension.hpp) when the table knows it.
//
// FAILS
//   Network when the HEAD cannot be completed; Server with the status and its reason phrase when the last answer
//   was an error status (400 and above but 416), as a 404 to both requests is. A HEAD refused but a GET served
//   (servers that do not implement HEAD) is a success; a failed GET only leaves the size unknown.
[[nodiscard]] boost::asio::awaitable<types::Result<types::ProbeResult>> probe_link(http::Client client, url::Url link);

} // namespace corvantile::core
