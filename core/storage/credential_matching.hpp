#pragma once

#include "types/site_credential.hpp"

#include <string_view>

namespace corvantile::storage {

// Whether a saved login applies to `url`.
//
// An enabled login matches when its protocol is "any" (exactly, in small letters) or equals the URL's scheme
// ignoring case, and the URL's host is its domain or a name below it: "example.com" and "*.example.com" both
// cover example.com, a.example.com and b.a.example.com, never badexample.com. Hosts compare in their serialised
// form (punycode for international names, IPv6 in brackets), both sides lower-cased with full Unicode rules; the
// port, user info, path, query and fragment play no part. A URL that does not parse matches nothing. The core
// takes the first match in list order (by domain).
[[nodiscard]] bool site_credential_matches(types::SiteCredential const& credential, std::string_view url);

} // namespace corvantile::storage
