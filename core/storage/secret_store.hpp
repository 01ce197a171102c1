#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace corvantile::storage {

enum class SecretLookupStatus
{
    Found,
    Missing,     // the store answered: it holds no such secret
    Unavailable, // no store, no answer in time, or an error
};

struct SecretLookup
{
    SecretLookupStatus status = SecretLookupStatus::Unavailable;
    std::string secret; // only when Found
};

// SecretStore: a keeper of small secrets outside the data folder (the desktop's secret service), one secret per
// purpose ("password-key").
//
// Calls block until the store answers or a time limit passes; run them on the blocking pool.
//
// Thread safety: implementations may be called from any thread, one call at a time per instance.
class SecretStore
{
public:
    SecretStore() = default;
    SecretStore(SecretStore const&) = delete;
    SecretStore& operator=(SecretStore const&) = delete;
    SecretStore(SecretStore&&) = delete;
    SecretStore& operator=(SecretStore&&) = delete;
    virtual ~SecretStore() = default;

    [[nodiscard]] virtual SecretLookup lookup(std::string_view purpose) = 0;
    // Keeps `secret` for `purpose`, replacing one kept before; true once the store has confirmed it.
    [[nodiscard]] virtual bool store(std::string_view purpose, std::string_view label, std::string_view secret) = 0;
};

// LibsecretStore: the Secret Service of the desktop session (GNOME Keyring, KWallet) through libsecret.
//
// ITEMS
//   Schema "com.corvantile.downloader" with one attribute, "purpose"; items go to the default collection. Tests
//   pass another schema name so that they never touch the program's own items.
//
// TIME LIMIT
//   Each call runs libsecret's asynchronous API on a main context of its own, on the calling thread, and is
//   cancelled when the store has not answered within the time limit (no session bus, no secret service, a
//   locked keyring waiting for a password prompt nobody answers). A cancelled call counts as no answer.
//
// Thread safety: calls may run on any thread, several at once; each blocks its thread until it ends.
class LibsecretStore final : public SecretStore
{
public:
    static auto constexpr DefaultSchemaName = std::string_view{"com.corvantile.downloader"};
    static auto constexpr DefaultTimeLimit = std::chrono::milliseconds{5000};

    explicit LibsecretStore(std::string schema_name = std::string{DefaultSchemaName},
                            std::chrono::milliseconds time_limit = DefaultTimeLimit);

    [[nodiscard]] SecretLookup lookup(std::string_view purpose) override;
    [[nodiscard]] bool store(std::string_view purpose, std::string_view label, std::string_view secret) override;
    // Removes the secret kept for `purpose`; true once the store has answered (also when it held none).
    [[nodiscard]] bool remove(std::string_view purpose);

private:
    std::string schema_name_;
    std::chrono::milliseconds time_limit_;
};

} // namespace corvantile::storage
