/*
 * Reads minisign keys and signature files and checks them with libsodium. Content is first reduced
 * to a digest and the signature is checked over that, so a large package is hashed in chunks and
 * never held in memory whole. A signature file passes only when two signatures hold: one over the
 * digest, and one over the first signature together with the trusted comment. Only then is the
 * comment returned, to be searched for the version token. The public functions that use libsodium
 * initialise it themselves, so callers need no setup.
 */
#include "apps/desktop/program/updater/minisign.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

namespace corvantile::updater {

namespace {

auto constexpr UntrustedPrefix = std::string_view{"untrusted comment: "};
auto constexpr TrustedPrefix = std::string_view{"trusted comment: "};
// Two algorithm letters, an 8-byte key id and the Ed25519 key: 2 + 8 + 32 = 42 bytes.
auto constexpr KeyBytes = std::size_t{2 + 8 + crypto_sign_PUBLICKEYBYTES};
// The same head before an Ed25519 signature: 2 + 8 + 64 = 74 bytes.
auto constexpr SignatureBytes = std::size_t{2 + 8 + crypto_sign_BYTES};
auto constexpr FileChunkBytes = std::size_t{64 * 1024};

UpdateError error(std::string message)
{
    return UpdateError{std::move(message)};
}

void ensure_sodium()
{
    // Idempotent and safe from several threads; it fails only without a source of randomness, which checking
    // signatures does not need.
    static auto const ready = ::sodium_init();
    (void)ready;
}

// The file's lines without their line ends ("\n" or "\r\n"); a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text)
{
    // The lines are views into `text`, which must outlive them. "a\nb\n" gives two lines, while an
    // empty line in the middle is kept and counts.
    auto lines = std::vector<std::string_view>{};
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text)
{
    // Four characters hold at most three bytes, and the extra 3 make up for the rounding of the
    // division: a key line of 56 characters gets 56 / 4 * 3 + 3 = 45 bytes of room for its 42.
    auto bytes = std::vector<std::uint8_t>(text.size() / 4 * 3 + 3);
    auto length = std::size_t{};
    // No characters are named as ignorable and no end pointer is passed, so a stray space or
    // trailing text makes the decoding fail instead of being skipped.
    if (::sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                            sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// minisign prints a key id as the hexadecimal of its 8 bytes read as a little-endian number.
std::string key_id_text(std::uint8_t const* id)
{
    auto text = std::string{};
    // The test sees 8 and the body 7, so the bytes run from 7 down to 0, the most significant
    // first.
    for (auto i = 8; i-- > 0;) {
        text += fmt::format("{:02X}", id[i]);
    }
    return text;
}

} // namespace

UpdateResult<MinisignKey> parse_public_key_file(std::string_view text)
{
    ensure_sodium();
    auto const lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(UntrustedPrefix)) {
        return error("The update key is not a minisign public key file (an untrusted comment line and a key line)");
    }
    auto const bytes = decode_base64(lines[1]);
    // The size is tested before the letters, so a short line is refused without reading past its
    // end.
    if (!bytes || bytes->size() != KeyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return error("The update key's key line is not the Base64 of a minisign Ed25519 public key");
    }
    auto key = MinisignKey{};
    // Bytes 2 to 9 are the key id, bytes 10 to 41 the key.
    std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(bytes->begin() + 10, key.public_key.size(), key.public_key.begin());
    return key;
}

// The setting is the Base64 of a whole key file, whose second line is Base64 again, so the key is
// decoded twice.
UpdateResult<MinisignKey> decode_public_key_setting(std::string_view base64)
{
    ensure_sodium();
    auto const file = decode_base64(base64);
    if (!file) {
        return error("The update key setting is not Base64");
    }
    return parse_public_key_file(std::string_view{reinterpret_cast<char const*>(file->data()), file->size()});
}

FileDigest digest_of(std::string_view bytes)
{
    ensure_sodium();
    auto digest = FileDigest{};
    ::crypto_generichash(digest.data(), digest.size(), reinterpret_cast<unsigned char const*>(bytes.data()),
                         bytes.size(), nullptr, 0);
    return digest;
}

UpdateResult<FileDigest> digest_of_file(std::filesystem::path const& path)
{
    ensure_sodium();
    auto file = std::ifstream{path, std::ios::binary};
    if (!file) {
        return error(fmt::format("The file {} could not be read", path.string()));
    }
    // BLAKE2b mixes the output length into its starting state: the length given here must equal
    // the digest's size, or the result would differ from digest_of for the same bytes.
    auto state = crypto_generichash_state{};
    ::crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    auto chunk = std::vector<char>(FileChunkBytes);
    // The last, partial chunk makes read() fail but leaves gcount() above 0, so it is still
    // hashed. A file of 100000 bytes gives 65536, then 34464, and a further read with a count of 0
    // ends the loop.
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0) {
        ::crypto_generichash_update(&state, reinterpret_cast<unsigned char const*>(chunk.data()),
                                    static_cast<unsigned long long>(file.gcount()));
    }
    // The end of the file does not set the bad bit, a read error does; without this test the
    // digest of only a part could be returned.
    if (file.bad()) {
        return error(fmt::format("The file {} could not be read", path.string()));
    }
    auto digest = FileDigest{};
    ::crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

UpdateResult<std::string>
verify_signature(MinisignKey const& key, FileDigest const& digest, std::string_view signature_file)
{
    ensure_sodium();
    auto const lines = lines_of(signature_file);
    // An empty text has no lines and a lone line end gives one empty line; both are reported as
    // missing, not as malformed.
    if (lines.empty() || (lines.size() == 1 && lines[0].empty())) {
        return error("The signature is missing");
    }
    if (lines.size() != 4 || !lines[0].starts_with(UntrustedPrefix) || !lines[2].starts_with(TrustedPrefix)) {
        return error("The signature is not a minisign signature file");
    }
    auto const signature = decode_base64(lines[1]);
    if (!signature || signature->size() != SignatureBytes) {
        return error("The signature line is not the Base64 of a minisign signature");
    }
    // "Ed" signs the content itself and "ED" its digest; only the digest is at hand here, so the
    // first form could not be checked.
    if ((*signature)[0] == 'E' && (*signature)[1] == 'd') {
        return error("The signature uses minisign's legacy form, which is refused: sign prehashed (without -l)");
    }
    if ((*signature)[0] != 'E' || (*signature)[1] != 'D') {
        return error("The signature names an unknown algorithm");
    }
    // The key id is only a label that lets the message name both keys; the check below is what
    // proves the signature.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2)) {
        return error(fmt::format("The signature was made with another key (key id {}, the trusted key is {})",
                                 key_id_text(signature->data() + 2), key_id_text(key.key_id.data())));
    }
    auto const* signature_bytes = signature->data() + 10;
    if (::crypto_sign_verify_detached(signature_bytes, digest.data(), digest.size(), key.public_key.data()) != 0) {
        return error("The signature does not match the file: it was changed after signing");
    }

    auto const trusted_comment = lines[2].substr(TrustedPrefix.size());
    auto const global_signature = decode_base64(lines[3]);
    if (!global_signature || global_signature->size() != crypto_sign_BYTES) {
        return error("The trusted comment's signature line is not the Base64 of a signature");
    }
    // The signed bytes are the 64 of the first signature followed by the comment without its
    // prefix or line end. This ties the comment to this signature: one taken from another file
    // signed with the same key fails.
    auto signed_comment = std::vector<std::uint8_t>(signature_bytes, signature_bytes + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
    if (::crypto_sign_verify_detached(global_signature->data(), signed_comment.data(), signed_comment.size(),
                                      key.public_key.data()) != 0) {
        return error("The signature's trusted comment was changed after signing");
    }
    return UpdateResult<std::string>{boost::system::in_place_value, trusted_comment};
}

// Compares whole tokens, so looking for 1.2.0 does not accept "version:1.2.0-beta" or
// "version:1.2.01".
UpdateResult<void> require_version_token(std::string_view trusted_comment, std::string_view version)
{
    auto const wanted = fmt::format("version:{}", version);
    auto rest = trusted_comment;
    while (!rest.empty()) {
        auto const start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        auto const token = rest.substr(0, rest.find_first_of(" \t"));
        if (token == wanted) {
            return {};
        }
        // The token starts at a character that is not blank, so it is never empty and each pass
        // shortens `rest`.
        rest.remove_prefix(token.size());
    }
    return error(
        fmt::format("The package's trusted comment does not name version {}: it may be an older release", version));
}

} // namespace corvantile::updater
