#pragma once

#include "types/json/json_error.hpp"
#include "types/site_credential.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace corvantile::types {

// The JSON forms of SiteCredential. Writing cannot fail; the password is written like any other field.

// One compact object with the nine keys in field order (answers of the credential commands).
[[nodiscard]] std::string site_credential_to_json(SiteCredential const& credential);

// A compact array of them.
[[nodiscard]] std::string site_credentials_to_json(std::vector<SiteCredential> const& credentials);

// The `credential` argument of add_credential and update_credential: `id`, `domain`, `username`, `password`
// and `created_at` required; `protocol` "any" and `enabled` true when absent; a text that is no identifier
// fails with "UUID parsing failed: {}".
[[nodiscard]] ReadResult<SiteCredential> site_credential_from_json(nlohmann::json const& value);

} // namespace corvantile::types
