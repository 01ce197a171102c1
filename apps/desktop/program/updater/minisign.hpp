#pragma once

#include "apps/desktop/program/updater/update_error.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvantile::updater {

// Minisign: checks a minisign signature of a file against the one public key the build trusts.
//
// MODEL
//   The public key file is two lines: "untrusted comment: ..." and the Base64 of "Ed", an 8-byte key id and the
//   32-byte Ed25519 key. The build setting holds the Base64 of that whole file. A signature file is four lines:
//   the untrusted comment, the Base64 of the algorithm ("ED"), the key id and the 64-byte signature of the file's
//   BLAKE2b-512 digest, then "trusted comment: <text>" and the Base64 of the global signature over the signature
//   bytes followed by <text>. Only the untrusted comment is free to change; everything else is checked.
//
// RULES
//   Only prehashed ("ED") signatures are accepted: the legacy form ("Ed", the whole file signed) is refused by
//   name. The key ids must match before any signature is checked, so a foreign key reads as such. A package's
//   trusted comment must hold the token "version:<v>" (tokens are separated by white space) naming the version
//   the manifest announces, so a genuine older package cannot be replayed under a newer manifest.
//
// Thread safety: plain values and free functions; libsodium is set up on first use.

struct MinisignKey
{
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

// The BLAKE2b-512 digest of a signed file: what a prehashed signature signs.
using FileDigest = std::array<std::uint8_t, 64>;

// The key from the text of a minisign public key file.
[[nodiscard]] UpdateResult<MinisignKey> parse_public_key_file(std::string_view text);

// The key from the build setting: the Base64 of a whole public key file.
[[nodiscard]] UpdateResult<MinisignKey> decode_public_key_setting(std::string_view base64);

[[nodiscard]] FileDigest digest_of(std::string_view bytes);
[[nodiscard]] UpdateResult<FileDigest> digest_of_file(std::filesystem::path const& path);

// Checks `signature_file` (the text of a .minisig file) for the file with `digest`; gives its trusted comment.
[[nodiscard]] UpdateResult<std::string>
verify_signature(MinisignKey const& key, FileDigest const& digest, std::string_view signature_file);

// Refuses a trusted comment without the token "version:<version>".
[[nodiscard]] UpdateResult<void> require_version_token(std::string_view trusted_comment, std::string_view version);

} // namespace corvantile::updater
