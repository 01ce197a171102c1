#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::storage {

// PasswordSealer: turns a password into the text stored at rest and back.
//
// Site-login passwords and the proxy password never reach the database file in the clear: rows hold the sealed
// text, which starts with a version prefix, and readers of the records see the plain password. A value written
// by an older file without the prefix is plain text and is sealed by the upgrade step at start-up.
//
// Thread safety: implementations may be called from any thread, including the blocking pool.
class PasswordSealer
{
public:
    PasswordSealer() = default;
    PasswordSealer(PasswordSealer const&) = delete;
    PasswordSealer& operator=(PasswordSealer const&) = delete;
    PasswordSealer(PasswordSealer&&) = delete;
    PasswordSealer& operator=(PasswordSealer&&) = delete;
    virtual ~PasswordSealer() = default;

    // The stored form of `plain`; nothing when the key is unavailable.
    [[nodiscard]] virtual std::optional<std::string> seal(std::string_view plain) const = 0;
    // The plain password; nothing when `stored` cannot be opened (key unavailable, damaged or foreign text).
    [[nodiscard]] virtual std::optional<std::string> open(std::string_view stored) const = 0;
    // Whether `stored` carries this sealer's version prefix (otherwise it is plain text from an older file).
    [[nodiscard]] virtual bool is_sealed(std::string_view stored) const = 0;
};

} // namespace corvantile::storage
