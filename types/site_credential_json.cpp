/*
 * Writes logins as JSON text and reads one back, with the shared json templates working from the
 * field table.
 */
#include "types/site_credential_json.hpp"

#include "types/json/record_json.hpp"
#include "types/site_credential_fields.hpp"

namespace corvantile::types {

// Returns a plain string because no member is a filesystem path.
std::string site_credential_to_json(SiteCredential const& credential)
{
    return json::write_pathless_text(credential);
}

std::string site_credentials_to_json(std::vector<SiteCredential> const& credentials)
{
    return json::write_pathless_text(credentials);
}

ReadResult<SiteCredential> site_credential_from_json(nlohmann::json const& value)
{
    return json::read_from_value<SiteCredential>(value);
}

} // namespace corvantile::types
