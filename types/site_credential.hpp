#pragma once

#include "types/time.hpp"
#include "types/uuid.hpp"

#include <optional>
#include <string>

namespace corvantile::types {

// SiteCredential: a saved login for a web site. JSON forms: site_credential_json.hpp.
struct SiteCredential
{
    Uuid id{};
    std::string domain;   // a host name, or "*." followed by a domain
    std::string protocol; // "any", or the URL scheme the login is limited to
    std::string username;
    std::string password; // kept and sent in plain text
    bool enabled = true;
    UtcTime created_at;
    std::optional<UtcTime> last_used_at;
    std::optional<std::string> notes;

    friend bool operator==(SiteCredential const&, SiteCredential const&) = default;
};

// The protocol of a login read without the key `protocol`.
inline auto constexpr AnyProtocol = std::string_view{"any"};

} // namespace corvantile::types
