#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvantile::types {

// What probing a link found out before anything is added: where it ends after redirects, its size and type,
// whether ranges are served, whether a login is demanded, and a file name for it. JSON form:
// probe_result_json.hpp.
struct ProbeResult
{
    std::string url;                      // the link as the URL layer writes it back
    std::optional<std::string> final_url; // none only for a link that could not be probed
    std::string filename;                 // never empty
    std::optional<std::uint64_t> size;
    std::optional<std::string> content_type; // the header text as received
    bool resumable = false;
    std::optional<std::string> error; // why the link could not be probed
    bool requires_auth = false;

    friend bool operator==(ProbeResult const&, ProbeResult const&) = default;
};

} // namespace corvantile::types
