#pragma once

#include "apps/desktop/program/updater/minisign.hpp"
#include "apps/desktop/program/updater/update_error.hpp"

#include <string>
#include <string_view>

namespace corvantile::updater {

// UpdateSettings: the update channel a build trusts, from its build settings CV_UPDATE_ENDPOINT and
// CV_UPDATE_PUBLIC_KEY (cmake/update-settings.cmake).
//
// RULES
//   Either value empty, the default and every build folder's case, leaves updates off: a check answers
//   NotConfiguredMessage and sends nothing. The endpoint is an https URL whose path ends in "/update.json", with no
//   query or fragment, written as it is fetched (no spaces, quotes, backslashes or control characters, which the
//   URL parser would drop or encode); the key is the Base64 of a minisign public key file.
//   These functions are the one checker of both values: the build runs them (cv-check-update-channel) before the
//   program links and refuses a malformed value, and the program reads the values through them again.
//
// Thread safety: plain values and free functions; this build's settings are read once.

auto constexpr NotConfiguredMessage = std::string_view{"Updates are not configured in this build"};

struct UpdateSettings
{
    std::string endpoint; // the manifest's address
    MinisignKey key;      // verifies the manifest and the packages
};

// Nothing when `endpoint` is a good manifest address, else why it is not.
[[nodiscard]] UpdateResult<void> check_update_endpoint(std::string_view endpoint);

// Nothing when each value that is set is well formed, else why the first malformed one is not; an empty value is
// not checked.
[[nodiscard]] UpdateResult<void> check_update_values(std::string_view endpoint, std::string_view public_key_base64);

// The settings from the two values, or why there are none: an error naming the first malformed value, else
// NotConfiguredMessage when either is empty.
[[nodiscard]] UpdateResult<UpdateSettings> update_settings_from(std::string_view endpoint,
                                                                std::string_view public_key_base64);

// This build's settings, or the error an update check answers with.
[[nodiscard]] UpdateResult<UpdateSettings> const& this_build_update_settings();

} // namespace corvantile::updater
