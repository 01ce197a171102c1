#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvantile::test {

// MinisignSigner: a key pair that Debian's minisign makes in a test's folder (no password, never committed), and
// signatures made with it the way a release is signed.
//
// Thread safety: one test's thread.
class MinisignSigner
{
public:
    // Makes the key pair in `folder` (created when missing); throws when minisign fails.
    explicit MinisignSigner(std::filesystem::path folder);

    // The text of the public key file.
    [[nodiscard]] std::string public_key_file() const;

    // The text of the .minisig file for `file`, with `trusted_comment`; `extra` goes to minisign as well ("-l" for
    // the legacy form). Throws when minisign fails.
    [[nodiscard]] std::string sign(std::filesystem::path const& file,
                                   std::string const& trusted_comment,
                                   std::vector<std::string> const& extra = {}) const;

private:
    std::filesystem::path folder_;
};

// The standard Base64 of `bytes`, with padding: the form of the update key setting.
[[nodiscard]] std::string base64_of(std::string const& bytes);

} // namespace corvantile::test
