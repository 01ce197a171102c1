/*
 * Turns a signed update manifest into an UpdateManifest, and later holds a downloaded package
 * against it. Reading goes from the size limit to the signature to the JSON and stops at the first
 * failure, so the decoder sees only bytes the key has signed. The result carries this platform's
 * package entry and the version as written; the package check takes the expected size, signature
 * and version from them, so a manifest has to be read before its package can be checked.
 */
#include "apps/desktop/program/updater/manifest.hpp"

#include "core/url/url.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>
#include <system_error>

namespace corvantile::updater {

namespace {

using Json = nlohmann::json;

UpdateError manifest_error(std::string_view reason)
{
    return UpdateError{fmt::format("The update manifest is invalid: {}", reason)};
}

// Refuses an object whose members are not exactly `names`.
UpdateResult<void> require_members(Json const& object, std::string_view what, std::initializer_list<char const*> names)
{
    if (!object.is_object()) {
        return manifest_error(fmt::format("{} is not an object", what));
    }
    // Looks for missing members first and for unknown ones after. Once both loops pass, the object
    // holds exactly `names`, and callers may use at() without a throw.
    for (auto const* name : names) {
        if (!object.contains(name)) {
            return manifest_error(fmt::format("{} has no \"{}\"", what, name));
        }
    }
    for (auto const& [name, value] : object.items()) {
        if (std::find_if(names.begin(), names.end(), [&](char const* known) { return name == known; }) == names.end()) {
            return manifest_error(fmt::format("{} has an unknown member \"{}\"", what, name));
        }
    }
    return {};
}

// `object` must have passed require_members with `name` in its list: at() throws on an absent
// member.
UpdateResult<std::string> text_member(Json const& object, std::string_view what, char const* name)
{
    auto const& value = object.at(name);
    if (!value.is_string()) {
        return manifest_error(fmt::format("{}'s \"{}\" is not a string", what, name));
    }
    return UpdateResult<std::string>{boost::system::in_place_value, value.get<std::string>()};
}

UpdateResult<UpdatePackage> read_package(Json const& entry, std::string const& platform)
{
    // Opens the messages about this entry, as in: the package "linux-x86_64" has no "url".
    auto const what = fmt::format("the package \"{}\"", platform);
    if (auto const members = require_members(entry, what, {"url", "size", "signature"}); !members) {
        return members.error();
    }
    auto package = UpdatePackage{};
    auto url = text_member(entry, what, "url");
    if (!url) {
        return url.error();
    }
    // Parsed only for the check; the package keeps the URL's text as the manifest wrote it.
    auto const parsed = url::Url::parse(*url);
    if (!parsed || parsed->scheme() != "https") {
        return manifest_error(fmt::format("{}'s URL is not an https URL", what));
    }
    package.url = std::move(*url);
    auto const& size = entry.at("size");
    // The JSON library stores a whole number without a minus sign as unsigned, so 1024 passes
    // while -1, 10.0 and "10" fail the first test; 0 fails the second.
    if (!size.is_number_unsigned() || size.get<std::uint64_t>() == 0) {
        return manifest_error(fmt::format("{}'s size is not a positive whole number", what));
    }
    package.size = size.get<std::uint64_t>();
    auto signature = text_member(entry, what, "signature");
    if (!signature) {
        return signature.error();
    }
    if (signature->empty()) {
        return manifest_error(fmt::format("{}'s signature is empty", what));
    }
    package.signature = std::move(*signature);
    return package;
}

UpdateResult<UpdateManifest> decode_manifest(std::string_view bytes)
{
    // With exceptions switched off, a syntax error yields a discarded value instead of a throw.
    auto const document = Json::parse(bytes, nullptr, false);
    if (document.is_discarded()) {
        return manifest_error("it is not JSON");
    }
    if (auto const members = require_members(document, "the manifest", {"version", "released_at", "notes", "packages"});
        !members) {
        return members.error();
    }
    auto manifest = UpdateManifest{};
    auto version = text_member(document, "the manifest", "version");
    if (!version) {
        return version.error();
    }
    auto const semver = Semver::parse(*version);
    if (!semver) {
        return manifest_error(fmt::format("the version \"{}\" is not a semantic version", *version));
    }
    manifest.version_text = std::move(*version);
    manifest.version = *semver;
    auto const released_at = text_member(document, "the manifest", "released_at");
    if (!released_at) {
        return released_at.error();
    }
    auto const time = types::parse_utc_time(*released_at);
    if (!time) {
        return manifest_error(fmt::format("released_at is not an RFC 3339 time: {}", time.error().message));
    }
    manifest.released_at = *time;
    auto notes = text_member(document, "the manifest", "notes");
    if (!notes) {
        return notes.error();
    }
    manifest.notes = std::move(*notes);

    auto const& packages = document.at("packages");
    if (!packages.is_object()) {
        return manifest_error("packages is not an object");
    }
    auto found = false;
    // Reads every entry, not just this platform's: one malformed package for another platform
    // makes the whole manifest invalid.
    for (auto const& [platform, entry] : packages.items()) {
        auto package = read_package(entry, platform);
        if (!package) {
            return package.error();
        }
        if (platform == ThisPlatform) {
            manifest.package = std::move(*package);
            found = true;
        }
    }
    // An empty `packages` object passes the loop without an entry and is refused here.
    if (!found) {
        return manifest_error(fmt::format("it has no package for {}", ThisPlatform));
    }
    return manifest;
}

} // namespace

UpdateResult<UpdateManifest>
read_manifest(MinisignKey const& key, std::string_view manifest, std::string_view signature)
{
    // Tested before the signature, so an oversized input is neither hashed nor parsed.
    if (manifest.size() > ManifestLimitBytes) {
        return UpdateError{"The update manifest is larger than 64 KiB"};
    }
    // The signature is checked over the digest of the bytes, as minisign's prehashed form
    // requires, and the decoder then gets those same bytes.
    if (auto const verified = verify_signature(key, digest_of(manifest), signature); !verified) {
        return UpdateError{fmt::format("The update manifest was refused: {}", verified.error().message)};
    }
    return decode_manifest(manifest);
}

// Goes from the cheapest test to the dearest: a truncated download is told by its size, before the
// whole file is read for its digest.
UpdateResult<void>
verify_package(MinisignKey const& key, UpdateManifest const& manifest, std::filesystem::path const& package)
{
    // With an error code, file_size() reports a missing file as a value instead of throwing.
    auto error = std::error_code{};
    auto const size = std::filesystem::file_size(package, error);
    if (error) {
        return UpdateError{fmt::format("The update package could not be read: {}", error.message())};
    }
    if (size != manifest.package.size) {
        return UpdateError{fmt::format("The update package has {} bytes, not the {} its manifest declares", size,
                                       manifest.package.size)};
    }
    auto const digest = digest_of_file(package);
    if (!digest) {
        return digest.error();
    }
    auto const verified = verify_signature(key, *digest, manifest.package.signature);
    if (!verified) {
        return UpdateError{fmt::format("The update package was refused: {}", verified.error().message)};
    }
    // The token comes from the comment that verify_signature has just checked. A genuine package
    // of 1.2.0 offered under a manifest for 1.3.0 has a good signature and is stopped here,
    // because its comment names version:1.2.0.
    if (auto const token = require_version_token(*verified, manifest.version_text); !token) {
        return UpdateError{fmt::format("The update package was refused: {}", token.error().message)};
    }
    return {};
}

} // namespace corvantile::updater
