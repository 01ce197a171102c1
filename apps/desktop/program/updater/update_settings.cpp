/*
 * Checks the endpoint and public key text and turns them into settings. Both update_settings_from
 * and any caller that only wants a check go through check_update_values, so the two apply the same
 * rules. The settings for this build are computed once and shared.
 */
#include "apps/desktop/program/updater/update_settings.hpp"

#include "core/url/url.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace corvantile::updater {

namespace {

// What the URL parser would silently remove, encode or turn into '/', so that the address fetched would not be
// the one written.
bool is_written_as_fetched(std::string_view endpoint)
{
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // count as control characters.
    return std::none_of(endpoint.begin(), endpoint.end(), [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f || c == '"' || c == '\\';
    });
}

} // namespace

UpdateResult<void> check_update_endpoint(std::string_view endpoint)
{
    auto const parsed = url::Url::parse(endpoint);
    if (is_written_as_fetched(endpoint) && parsed && parsed->scheme() == "https" && !parsed->host().empty() &&
        parsed->path().ends_with("/update.json") && !parsed->query() && !parsed->fragment()) {
        return {};
    }
    return UpdateError{
        fmt::format("The update endpoint \"{}\" is not an https address ending in /update.json", endpoint)};
}

UpdateResult<void> check_update_values(std::string_view endpoint, std::string_view public_key_base64)
{
    if (!endpoint.empty()) {
        if (auto checked = check_update_endpoint(endpoint); !checked) {
            return checked;
        }
    }
    if (!public_key_base64.empty()) {
        if (auto key = decode_public_key_setting(public_key_base64); !key) {
            return key.error();
        }
    }
    return {};
}

UpdateResult<UpdateSettings> update_settings_from(std::string_view endpoint, std::string_view public_key_base64)
{
    // Comes before the test for empty values, so a malformed endpoint is reported even when the
    // key is empty.
    if (auto checked = check_update_values(endpoint, public_key_base64); !checked) {
        return checked.error();
    }
    if (endpoint.empty() || public_key_base64.empty()) {
        return UpdateError{std::string{NotConfiguredMessage}};
    }
    return UpdateSettings{std::string{endpoint}, decode_public_key_setting(public_key_base64).value()};
}

UpdateResult<UpdateSettings> const& this_build_update_settings()
{
    // A function-local static is initialised once, even with concurrent first calls, and an error
    // is kept just like a success.
    static auto const settings = update_settings_from(CV_UPDATE_ENDPOINT, CV_UPDATE_PUBLIC_KEY);
    return settings;
}

} // namespace corvantile::updater
