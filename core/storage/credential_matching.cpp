/*
 * Rules out disabled logins, URLs without a host and differing protocols before comparing the host
 * with the login's domain.
 */
#include "core/storage/credential_matching.hpp"

#include "core/url/url.hpp"
#include "types/unicode.hpp"

#include <string>

namespace corvantile::storage {

namespace {

bool is_or_below(std::string_view host, std::string_view domain)
{
    if (host == domain) {
        return true;
    }
    // The character before the suffix must be a dot. For "example.com" (11 characters),
    // "a.example.com" (13) has one at index 13 - 11 - 1 = 1, while "badexample.com" (14) has 'd'
    // at index 2 and fails.
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

} // namespace

bool site_credential_matches(types::SiteCredential const& credential, std::string_view url)
{
    if (!credential.enabled) {
        return false;
    }
    auto const parsed = url::Url::parse(url);
    if (!parsed || parsed->host().empty()) {
        return false;
    }
    auto const host = types::to_lower_full(parsed->host());
    auto const scheme = types::to_lower_full(parsed->scheme());
    if (credential.protocol != types::AnyProtocol && types::to_lower_full(credential.protocol) != scheme) {
        return false;
    }
    auto const domain = types::to_lower_full(credential.domain);
    if (domain.starts_with("*.")) {
        return is_or_below(host, std::string_view{domain}.substr(2));
    }
    return is_or_below(host, domain);
}

} // namespace corvantile::storage
