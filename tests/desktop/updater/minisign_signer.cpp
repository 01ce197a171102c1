/*
 * Drives the minisign command line tool so that tests get real keys and signatures. The
 * constructor makes the key pair in a folder, and later calls read the public key or sign with the
 * secret key from that same folder. A separate function encodes bytes as Base64.
 */
#include "tests/desktop/updater/minisign_signer.hpp"

#include "tests/support/child_process.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace corvantile::test {

namespace {

using namespace std::chrono_literals;

// The tool's output goes to a log in the key folder, and its text becomes the exception message on
// failure. A negative pid means there is no process to wait for.
void run_minisign(std::filesystem::path const& folder, std::vector<std::string> args)
{
    auto const log = folder / "minisign.log";
    auto const pid = start_program("/usr/bin/minisign", std::move(args), log);
    if (pid < 0 || wait_for_exit(pid, 30s) != 0) {
        throw std::runtime_error("minisign failed: " + read_file(log));
    }
}

} // namespace

MinisignSigner::MinisignSigner(std::filesystem::path folder)
    : folder_(std::move(folder))
{
    // The folder must exist before the tool runs, since both keys and the log are written there.
    std::filesystem::create_directories(folder_);
    run_minisign(folder_, {"-G", "-W", "-p", (folder_ / "key.pub").string(), "-s", (folder_ / "key.secret").string()});
}

std::string MinisignSigner::public_key_file() const
{
    return read_file(folder_ / "key.pub");
}

std::string MinisignSigner::sign(std::filesystem::path const& file,
                                 std::string const& trusted_comment,
                                 std::vector<std::string> const& extra) const
{
    auto const signature = folder_ / "last.minisig";
    auto args = std::vector<std::string>{
        "-S", "-s",         (folder_ / "key.secret").string(), "-x", signature.string(), "-t", trusted_comment,
        "-m", file.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    run_minisign(folder_, std::move(args));
    return read_file(signature);
}

std::string base64_of(std::string const& bytes)
{
    static auto constexpr Alphabet =
        std::string_view{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"};
    auto text = std::string{};
    for (auto i = std::size_t{}; i < bytes.size(); i += 3) {
        auto const count = std::min<std::size_t>(3, bytes.size() - i);
        auto group = std::uint32_t{};
        for (auto j = std::size_t{}; j < 3; ++j) {
            // The cast to an unsigned byte keeps bytes from 0x80 up from sign-extending into the
            // rest of the group.
            group = (group << 8) | (j < count ? static_cast<std::uint8_t>(bytes[i + j]) : 0U);
        }
        for (auto j = std::size_t{}; j < 4; ++j) {
            // A group of n bytes gives n + 1 letters, then padding. The single byte "M" (0x4D)
            // makes the group 0x4D0000, whose first two six-bit values are 19 and 16, giving
            // "TQ==".
            text += j <= count ? Alphabet[(group >> (18 - 6 * j)) & 0x3FU] : '=';
        }
    }
    return text;
}

} // namespace corvantile::test
