#pragma once

#include "apps/desktop/program/updater/minisign.hpp"
#include "apps/desktop/program/updater/semver.hpp"
#include "apps/desktop/program/updater/update_error.hpp"
#include "types/time.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvantile::updater {

// UpdateManifest: what a release announces in update.json (docs/updates.md), read only after its signature holds.
//
// RULES
//   The manifest's bytes are capped at 64 KiB and checked against update.json.minisig before any JSON is read,
//   so nothing unsigned is ever parsed. Decoding is strict: the four members and no other, each of its type;
//   the version is semver, released_at RFC 3339, and every package has an https URL, a positive size and its
//   signature text. This build's platform, linux-x86_64, must be among the packages.
//   A downloaded package is accepted when it has exactly the declared size, its signature holds and its trusted
//   comment names the manifest's version.
//
// Thread safety: plain values and free functions.

auto constexpr ManifestLimitBytes = std::size_t{64 * 1024};
auto constexpr ThisPlatform = std::string_view{"linux-x86_64"};

struct UpdatePackage
{
    std::string url;        // https
    std::uint64_t size = 0; // bytes, above 0
    std::string signature;  // the text of the package's .minisig file
};

struct UpdateManifest
{
    std::string version_text; // as written, for the version token and folder names
    Semver version;
    types::UtcTime released_at;
    std::string notes;
    UpdatePackage package; // this platform's
};

// Checks `manifest` against `signature` (the text of update.json.minisig), then decodes it.
[[nodiscard]] UpdateResult<UpdateManifest>
read_manifest(MinisignKey const& key, std::string_view manifest, std::string_view signature);

// Checks a downloaded package against the manifest that announced it.
[[nodiscard]] UpdateResult<void>
verify_package(MinisignKey const& key, UpdateManifest const& manifest, std::filesystem::path const& package);

} // namespace corvantile::updater
