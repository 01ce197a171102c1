/*
 * Carries keys and sealed passwords between raw bytes and text. Sealing draws a nonce, encrypts
 * behind it in one buffer and encodes the whole as base64 after the version prefix; opening undoes
 * these steps in reverse and gives nothing at the first one that fails. Both check sodium_ready()
 * first, so libsodium is started before its cipher is used.
 */
#include "core/storage/secretbox_sealer.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace corvantile::storage {
namespace {

static_assert(SecretKey::SizeBytes == crypto_secretbox_KEYBYTES);

auto constexpr Base64Variant = sodium_base64_VARIANT_ORIGINAL;

std::string to_base64(unsigned char const* bytes, std::size_t size)
{
    // The encoded length counts the NUL: a 32-byte key needs 45 characters here and leaves 44
    // after the pop_back.
    auto text = std::string(sodium_base64_ENCODED_LEN(size, Base64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, Base64Variant);
    text.pop_back(); // the terminating NUL that libsodium writes
    return text;
}

// The bytes of `text`, which must be base64 in full (no white space, no trailing characters).
std::optional<std::vector<unsigned char>> from_base64(std::string_view text)
{
    // An upper bound, cut to the real size below: 44 characters reserve 36 bytes, of which a key
    // fills 32.
    auto bytes = std::vector<unsigned char>(text.size() / 4 * 3 + 3);
    auto size = std::size_t{0};
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, nullptr,
                          Base64Variant) != 0) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

} // namespace

bool sodium_ready() noexcept
{
    // A function-local static runs sodium_init once even when threads race; it returns 1 when the
    // library was already started, hence the test for >= 0.
    static bool const ready = sodium_init() >= 0;
    return ready;
}

SecretKey SecretKey::generate()
{
    auto key = SecretKey{};
    crypto_secretbox_keygen(key.bytes_.data());
    return key;
}

std::optional<SecretKey> SecretKey::from_text(std::string_view text)
{
    auto bytes = from_base64(text);
    if (!bytes) {
        return std::nullopt;
    }
    auto key = std::optional<SecretKey>{};
    if (bytes->size() == SizeBytes) {
        // The default constructor is private, so std::optional cannot call it; a key made here is
        // moved in instead.
        key.emplace(SecretKey{});
        std::copy(bytes->begin(), bytes->end(), key->bytes_.begin());
    }
    // Wipes the decoded copy whether or not it had the size of a key.
    sodium_memzero(bytes->data(), bytes->size());
    return key;
}

SecretKey::~SecretKey()
{
    sodium_memzero(bytes_.data(), bytes_.size());
}

std::string SecretKey::to_text() const
{
    return to_base64(bytes_.data(), bytes_.size());
}

SecretboxSealer::SecretboxSealer(std::optional<SecretKey> key)
    : key_{std::move(key)}
{}

std::optional<std::string> SecretboxSealer::seal(std::string_view plain) const
{
    if (!key_ || !sodium_ready()) {
        return std::nullopt;
    }
    // Layout: nonce (24), tag (16), ciphertext. A 10-byte password makes 50 bytes, 68 base64
    // characters and 74 with the prefix.
    auto box = std::vector<unsigned char>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    auto* const nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<unsigned char const*>(plain.data()),
                          plain.size(), nonce, key_->bytes().data());
    return std::string{VersionPrefix} + to_base64(box.data(), box.size());
}

std::optional<std::string> SecretboxSealer::open(std::string_view stored) const
{
    if (!key_ || !sodium_ready() || !is_sealed(stored)) {
        return std::nullopt;
    }
    auto const box = from_base64(stored.substr(VersionPrefix.size()));
    // An empty password seals to exactly 40 bytes, so less cannot be a box, and the size
    // subtractions below would wrap around.
    if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    auto const* const nonce = box->data();
    auto const* const sealed = nonce + crypto_secretbox_NONCEBYTES;
    auto const sealed_size = box->size() - crypto_secretbox_NONCEBYTES;
    auto plain = std::string(sealed_size - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), sealed, sealed_size, nonce,
                                   key_->bytes().data()) != 0) {
        return std::nullopt;
    }
    return plain;
}

bool SecretboxSealer::is_sealed(std::string_view stored) const
{
    return stored.starts_with(VersionPrefix);
}

} // namespace corvantile::storage
