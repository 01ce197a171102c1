#pragma once

#include "core/storage/password_sealer.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::storage {

// The 32-byte key of the password sealer; its bytes are wiped when it goes.
class SecretKey
{
public:
    static auto constexpr SizeBytes = std::size_t{32};

    // A new key from the operating system's random source.
    [[nodiscard]] static SecretKey generate();
    // The key written by to_text(); nothing when the text is not base64 of exactly SizeBytes bytes.
    [[nodiscard]] static std::optional<SecretKey> from_text(std::string_view text);

    SecretKey(SecretKey const&) = default;
    SecretKey& operator=(SecretKey const&) = default;
    SecretKey(SecretKey&&) = default;
    SecretKey& operator=(SecretKey&&) = default;
    ~SecretKey();

    // Base64 (the standard alphabet, padded).
    [[nodiscard]] std::string to_text() const;
    [[nodiscard]] std::array<unsigned char, SizeBytes> const& bytes() const noexcept { return bytes_; }

    friend bool operator==(SecretKey const&, SecretKey const&) = default;

private:
    SecretKey() = default;

    std::array<unsigned char, SizeBytes> bytes_{};
};

// SecretboxSealer: seals passwords with XSalsa20-Poly1305 (libsodium's secretbox).
//
// FORMAT
//   "cvsb1:" followed by the base64 (standard alphabet, padded) of a fresh random 24-byte nonce and the
//   ciphertext with its 16-byte tag. Any change to the stored text makes open() give nothing.
//
// WITHOUT A KEY
//   A sealer made without a key (the key could not be loaded) seals and opens nothing but still recognises
//   sealed text, so nothing mistakes a sealed value for a plain one.
//
// Thread safety: immutable after construction; every member may be called from any thread at once.
class SecretboxSealer final : public PasswordSealer
{
public:
    static auto constexpr VersionPrefix = std::string_view{"cvsb1:"};

    explicit SecretboxSealer(std::optional<SecretKey> key);

    [[nodiscard]] std::optional<std::string> seal(std::string_view plain) const override;
    [[nodiscard]] std::optional<std::string> open(std::string_view stored) const override;
    [[nodiscard]] bool is_sealed(std::string_view stored) const override;

    [[nodiscard]] bool has_key() const noexcept { return key_.has_value(); }

private:
    std::optional<SecretKey> key_;
};

// Starts libsodium once for the process; false when it cannot (no random source).
[[nodiscard]] bool sodium_ready() noexcept;

} // namespace corvantile::storage
