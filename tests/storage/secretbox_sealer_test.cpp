/*
 * Tests how SecretboxSealer turns passwords into prefixed base64 text and back, and how SecretKey
 * is written as text and read again. The helpers decode and encode the part after the prefix, so a
 * test can change single bytes of the box and wrap it up again as well-formed text. Refusals
 * therefore come from the sealer's own checks and not from broken base64, except where a case
 * breaks the text on purpose.
 */
#include "core/storage/secretbox_sealer.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <set>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using storage::SecretboxSealer;
using storage::SecretKey;

std::vector<unsigned char> decode(std::string_view base64)
{
    // Base64 text is longer than the bytes it stands for, so a buffer of the text's length is
    // large enough; it is cut to the real size afterwards.
    auto bytes = std::vector<unsigned char>(base64.size());
    auto size = std::size_t{0};
    EXPECT_EQ(sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr, &size, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    bytes.resize(size);
    return bytes;
}

std::string encode(std::vector<unsigned char> const& bytes)
{
    auto text = std::string(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating NUL, which a std::string must not hold as a
    // character: one byte gives four characters plus the NUL, so five become four.
    text.pop_back();
    return text;
}

// The view points into the given string, which must outlive it.
std::string_view body_of(std::string const& stored)
{
    return std::string_view{stored}.substr(SecretboxSealer::VersionPrefix.size());
}

class Sealer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(storage::sodium_ready()); }

    SecretboxSealer sealer_{SecretKey::generate()};
};

TEST_F(Sealer, RoundTripsAnyPasswordAndHidesIt)
{
    // The last password already begins with the version prefix. It must be sealed like the others,
    // or it would later be taken for sealed text and fail to open.
    for (auto const* plain : {"hunter2", "", "pässwörd ✓ with spaces", "cvsb1:looks-sealed"}) {
        auto const stored = sealer_.seal(plain);
        ASSERT_TRUE(stored.has_value()) << plain;
        EXPECT_TRUE(stored->starts_with("cvsb1:")) << *stored;
        EXPECT_TRUE(sealer_.is_sealed(*stored));
        // Searching for an empty string succeeds at once, so the check for hidden text makes sense
        // only for non-empty passwords.
        if (!std::string_view{plain}.empty()) {
            EXPECT_EQ(stored->find(plain, SecretboxSealer::VersionPrefix.size()), std::string::npos);
        }
        EXPECT_EQ(sealer_.open(*stored), std::optional<std::string>{plain});
    }
    // The explicit length keeps the NUL and the "b" after it; a plain literal would end at "a".
    auto const with_nul = std::string{"a\0b", 3};
    EXPECT_EQ(sealer_.open(*sealer_.seal(with_nul)), with_nul);
}

TEST_F(Sealer, EveryChangedByteOpensToNothing)
{
    auto const stored = *sealer_.seal("correct horse battery staple");
    auto const box = decode(body_of(stored));
    // The nonce of 24 bytes, the tag of 16 and the 28 characters of the password make 68, so the
    // loop below touches every part of the box.
    ASSERT_EQ(box.size(), crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + 28);
    for (auto i = std::size_t{0}; i < box.size(); ++i) {
        auto changed = box;
        changed[i] ^= 0x01U;
        EXPECT_EQ(sealer_.open("cvsb1:" + encode(changed)), std::nullopt) << "byte " << i;
    }

    // The first text is valid base64 of 67 bytes, so only authentication can reject it. The second
    // holds a nonce and nothing to authenticate. The others break the base64 text, the prefix or
    // both ends of the format.
    auto const damaged_texts = std::vector<std::string>{
        "cvsb1:" + encode({box.begin(), box.end() - 1}), // cut short
        "cvsb1:" + encode({box.begin(), box.begin() + crypto_secretbox_NONCEBYTES}),
        stored + "A",
        stored.substr(0, stored.size() - 2),
        "cvsb1:" + std::string{body_of(stored)}.replace(3, 1, "*"),
        "cvsb1:",
        "cvsb2:" + std::string{body_of(stored)},
        std::string{body_of(stored)},
    };
    for (auto const& text : damaged_texts) {
        EXPECT_EQ(sealer_.open(text), std::nullopt) << text;
    }
    EXPECT_EQ(SecretboxSealer{SecretKey::generate()}.open(stored), std::nullopt) << "another key";
}

// The same password under the same key must differ each time, because a repeated nonce breaks the
// secrecy of secretbox. Sets drop duplicates, so one repeat in 200 would leave 199.
TEST_F(Sealer, EachSealUsesAFreshNonce)
{
    auto texts = std::set<std::string>{};
    auto nonces = std::set<std::vector<unsigned char>>{};
    for (auto i = 0; i < 200; ++i) {
        auto const stored = *sealer_.seal("same password");
        texts.insert(stored);
        auto const box = decode(body_of(stored));
        nonces.emplace(box.begin(), box.begin() + crypto_secretbox_NONCEBYTES);
    }
    EXPECT_EQ(texts.size(), 200U);
    EXPECT_EQ(nonces.size(), 200U);
}

TEST_F(Sealer, PlainTextIsNotSealedAndAKeylessSealerOnlyRecognises)
{
    // Near misses of the prefix: no colon, other letter case, a leading space and no version
    // digit. Each counts as plain text.
    for (auto const* plain : {"hunter2", "", "cvsb1", "CVSB1:abcd", " cvsb1:abcd", "cvsb:abcd"}) {
        EXPECT_FALSE(sealer_.is_sealed(plain)) << plain;
    }

    auto const stored = *sealer_.seal("hunter2");
    // Without a key, sealing yields nothing instead of handing back the plain password.
    // Recognising sealed text still works, as that takes no key.
    auto const keyless = SecretboxSealer{std::nullopt};
    EXPECT_FALSE(keyless.has_key());
    EXPECT_EQ(keyless.seal("hunter2"), std::nullopt);
    EXPECT_EQ(keyless.open(stored), std::nullopt);
    EXPECT_TRUE(keyless.is_sealed(stored));
    EXPECT_FALSE(keyless.is_sealed("hunter2"));
}

TEST(SecretKeyText, RoundTripsAndRefusesAnythingButThirtyTwoBytes)
{
    auto const key = SecretKey::generate();
    EXPECT_EQ(SecretKey::from_text(key.to_text()), key);
    EXPECT_NE(SecretKey::generate(), key);

    auto const bytes = std::vector<unsigned char>(key.bytes().begin(), key.bytes().end());
    // The first two texts are well-formed base64 of 31 and 33 bytes, so they can be refused only
    // for their length.
    auto const refused = std::vector<std::string>{
        encode({bytes.begin(), bytes.end() - 1}),
        encode([&] {
            auto longer = bytes;
            longer.push_back(0);
            return longer;
        }()),
        key.to_text().substr(1),
        key.to_text() + "\n",
        "",
        "not base64 at all!",
    };
    for (auto const& text : refused) {
        EXPECT_EQ(SecretKey::from_text(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace corvantile::test
