#pragma once

#include "core/url/url_error.hpp"

#include <boost/system/result.hpp>

#include <cstdint>
#include <optional>
#include <string>

// libcurl's URL API (CURLU) behind one call, so that no other file includes curl. Internal to the URL layer.
namespace corvantile::url::detail {

struct CurlUrlParts
{
    std::string host;                  // percent-decoded; international names in punycode; IPv6 in brackets
    std::optional<std::uint16_t> port; // as written, the default port included
    std::string path;                  // dot segments removed; "/" at least
    std::optional<std::string> query;  // present, possibly empty, when the text had a "?"
};

// Parses an absolute "http://" or "https://" URL text that carries no user-info and no fragment and whose path and
// query are percent-encoded already.
[[nodiscard]] boost::system::result<CurlUrlParts, Failure> parse_with_curl(std::string const& text);

} // namespace corvantile::url::detail
