/*
 * Builds the updater's settings from an endpoint and a base64 public key, stopping at the first
 * check that fails: both present, the endpoint well formed, the key decodable.
 * this_build_update_settings applies this to the values compiled into the program.
 */
#include "apps/desktop/host/updater/update_settings.hpp"

#include "core/url/url.hpp"

#include <fmt/format.h>

namespace corvantile::updater {

namespace {

bool is_update_endpoint(std::string_view endpoint)
{
    auto const parsed = url::Url::parse(endpoint);
    // A path such as "/stable/update.json" passes; the same path followed by "?x=1" fails.
    return parsed && parsed->scheme() == "https" && parsed->path().ends_with("/update.json") && !parsed->query() &&
           !parsed->fragment();
}

} // namespace

UpdateResult<UpdateSettings> update_settings_from(std::string_view endpoint, std::string_view public_key_base64)
{
    if (endpoint.empty() || public_key_base64.empty()) {
        return UpdateError{std::string{NotConfiguredMessage}};
    }
    if (!is_update_endpoint(endpoint)) {
        return UpdateError{
            fmt::format("The update endpoint \"{}\" is not an https address ending in /update.json", endpoint)};
    }
    auto key = decode_public_key_setting(public_key_base64);
    if (!key) {
        return key.error();
    }
    return UpdateSettings{std::string{endpoint}, *key};
}

UpdateResult<UpdateSettings> const& this_build_update_settings()
{
    // Computed on the first call, even when that is from several threads at once, and then kept,
    // including an error.
    static auto const settings = update_settings_from(CV_UPDATE_ENDPOINT, CV_UPDATE_PUBLIC_KEY);
    return settings;
}

} // namespace corvantile::updater
