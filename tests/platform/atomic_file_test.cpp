/*
 * Checks what a replacement leaves on disk: the bytes, the mode bits, the fate of a symbolic link
 * and the names in the folder. Each test prepares a Sandbox, calls replace_file_atomically and
 * reads the result back through the small helpers here. Listing the folder is how a leftover
 * temporary file is noticed. The umask belongs to the whole process, so ScopedUmask holds it for
 * one table row and then restores it.
 */
#include "platform/atomic_file.hpp"

#include "tests/support/file_modes.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using platform::FileAccess;

// The empty braces become the end-of-stream iterator. A file that cannot be opened reads as an
// empty string, so a missing target shows up as a content mismatch.
std::string read_bytes(fs::path const& path)
{
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{file}, {}};
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the bytes
// can be read back at once.
void write_bytes(fs::path const& path, std::string const& bytes)
{
    std::ofstream{path, std::ios::binary} << bytes;
}

std::vector<std::string> names_in(fs::path const& folder)
{
    auto names = std::vector<std::string>{};
    for (auto const& entry : fs::directory_iterator{folder}) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets the tests compare against a fixed
    // list.
    std::ranges::sort(names);
    return names;
}

// Sets the process's umask for one test and puts the old one back.
class ScopedUmask
{
public:
    // umask() returns the mask it replaces, so one call both sets the new value and yields the one
    // to restore.
    explicit ScopedUmask(mode_t mask)
        : saved_{::umask(mask)}
    {}
    // A second owner would restore the saved mask while the first still relies on the new one.
    ScopedUmask(ScopedUmask const&) = delete;
    ScopedUmask& operator=(ScopedUmask const&) = delete;
    ScopedUmask(ScopedUmask&&) = delete;
    ScopedUmask& operator=(ScopedUmask&&) = delete;
    ~ScopedUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

struct AccessCase
{
    char const* name;
    FileAccess access;
    std::optional<mode_t> existing_mode; // none: the target does not exist yet
    mode_t umask;
    mode_t expected_mode;
};

TEST(AtomicFile, TheNewContentGetsTheModeItsAccessAsksFor)
{
    // Default rows follow the usual 0666 with the mask's bits cleared: 0666 without 027 is 0640,
    // and the old 0600 plays no part. KeepExisting on an existing file ignores the mask, so 0604
    // stays 0604 under 077 instead of shrinking to 0600.
    auto const cases = std::vector<AccessCase>{
        {"a new file under the umask", FileAccess::Default, std::nullopt, 022, 0644},
        {"a replaced file under the umask, whatever it had", FileAccess::Default, 0600, 027, 0640},
        {"a secret, even with a umask that leaves everything", FileAccess::OwnerOnly, 0644, 0, 0600},
        {"a secret, even with a umask that takes the owner's write", FileAccess::OwnerOnly, std::nullopt, 0277, 0600},
        {"an existing file's bits kept past the umask", FileAccess::KeepExisting, 0604, 077, 0604},
        {"a new file kept to the umask", FileAccess::KeepExisting, std::nullopt, 022, 0644},
    };
    for (auto const& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        auto const sandbox = Sandbox{};
        auto const target = sandbox / "notes.json";
        if (test_case.existing_mode) {
            // The old text is longer on purpose: writing "new" over it without truncating would
            // leave a tail that the content check catches.
            write_bytes(target, "old content that is longer than the new");
            // Set explicitly, because the mode given at creation depends on the umask in force.
            fs::permissions(target, static_cast<fs::perms>(*test_case.existing_mode));
        }
        // Set after the old file is prepared, so the mask affects just the replacement. Being
        // declared after the sandbox, it is also destroyed first, and the sandbox is cleaned up
        // under the previous mask.
        auto const umask = ScopedUmask{test_case.umask};

        auto const error = platform::replace_file_atomically(target, "new", {.access = test_case.access});

        ASSERT_FALSE(error) << error.message();
        EXPECT_EQ(read_bytes(target), "new");
        EXPECT_EQ(mode_of(target), test_case.expected_mode);
        EXPECT_EQ(names_in(sandbox.path()), std::vector<std::string>{"notes.json"}) << "no temporary file is left";
    }
}

TEST(AtomicFile, ASymbolicLinkIsReplacedOrRefusedButNeverWrittenThrough)
{
    auto const sandbox = Sandbox{};
    write_bytes(sandbox / "real.txt", "real");
    fs::create_symlink(sandbox / "real.txt", sandbox / "link.txt");

    auto const refused = platform::replace_file_atomically(sandbox / "link.txt", "new", {.refuse_symbolic_link = true});
    // Error codes compare equal only if the category matches as well as the number.
    EXPECT_EQ(refused, std::error_code(ELOOP, std::system_category()));
    EXPECT_TRUE(fs::is_symlink(sandbox / "link.txt"));
    EXPECT_EQ(read_bytes(sandbox / "real.txt"), "real");
    EXPECT_EQ(names_in(sandbox.path()), (std::vector<std::string>{"link.txt", "real.txt"}));

    // Uses the link that the refused call left in place. The link itself becomes a regular file,
    // and real.txt keeps its content.
    ASSERT_FALSE(platform::replace_file_atomically(sandbox / "link.txt", "new", {.access = FileAccess::KeepExisting}));
    EXPECT_FALSE(fs::is_symlink(sandbox / "link.txt"));
    EXPECT_EQ(read_bytes(sandbox / "link.txt"), "new");
    EXPECT_EQ(read_bytes(sandbox / "real.txt"), "real");
}

TEST(AtomicFile, AFailedReplacementLeavesTheFolderAsItWas)
{
    auto const sandbox = Sandbox{};
    // The inner folder makes "taken" non-empty, which is what a rename cannot replace.
    fs::create_directories(sandbox / "taken" / "inner");
    write_bytes(sandbox / "kept.txt", "kept");

    // The rename fails: a folder that is not empty is in the way.
    EXPECT_TRUE(platform::replace_file_atomically(sandbox / "taken", "x"));
    EXPECT_EQ(names_in(sandbox.path()), (std::vector<std::string>{"kept.txt", "taken"}));
    EXPECT_EQ(names_in(sandbox / "taken"), std::vector<std::string>{"inner"});

    // The temporary file cannot be made: the folder does not exist, and it is not created.
    EXPECT_EQ(platform::replace_file_atomically(sandbox / "missing" / "a.txt", "x"),
              std::error_code(ENOENT, std::system_category()));
    EXPECT_FALSE(fs::exists(sandbox / "missing"));
}

} // namespace
} // namespace corvantile::test
