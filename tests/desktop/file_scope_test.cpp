/*
 * Checks which paths FileScope::resolve() accepts, and how the text file functions treat the files
 * they are given, on a real folder tree. The fixture's constructor builds that tree, links
 * included, before each test body runs. The scope tests make a FileScope from roots, some adding a
 * data folder or picked paths, and then look at whether resolve() gives a path or an error. The
 * tests of read_text_file and write_text_file call them directly with no scope, so they show what
 * those functions enforce by themselves.
 */
#include "apps/desktop/program/operations/file_scope.hpp"
#include "apps/desktop/program/operations/text_files.hpp"

#include "tests/support/sandbox.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;

// An ofstream creates a file but not its folder, so missing parents are made first. Binary mode
// keeps the bytes exactly as given, which the invalid UTF-8 case needs. The temporary stream
// closes at the end of its statement, so the text is on disk when the function returns.
void write(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream{path, std::ios::binary} << text;
}

// root/ holds the scope's roots: home/ (with a symlinked folder and file pointing out), and linked-root, a root
// that is itself a link to real-data/. outside/ lies beyond every root.
class FileScopeTest : public ::testing::Test
{
protected:
    // The first write comes before the links because it also creates home/, the folder most of
    // them are placed in.
    FileScopeTest()
    {
        write(home_ / "docs" / "a.txt", "a");
        write(outside_ / "secret.txt", "s");
        fs::create_directories(sandbox_ / "real-data");
        write(sandbox_ / "real-data" / "d.txt", "d");
        fs::create_directory_symlink(outside_, home_ / "out-folder");
        fs::create_symlink(outside_ / "secret.txt", home_ / "out-file");
        fs::create_symlink(home_ / "docs" / "a.txt", home_ / "in-file");
        fs::create_directory_symlink(sandbox_ / "real-data", sandbox_ / "linked-root");
    }

    // Must stay ahead of home_ and outside_: members are initialised in the order they are
    // declared, and both paths are built from it.
    Sandbox sandbox_;
    fs::path home_ = sandbox_ / "home";
    fs::path outside_ = sandbox_ / "outside";
};

// One row of the table below: `name` only labels a failure, and `path` goes to resolve() exactly
// as spelled.
struct ScopeCase
{
    std::string name;
    std::string path;
    std::optional<fs::path> resolved; // none: refused
};

// Runs one scope over a table of spellings. The interesting rows come in pairs: home/docs/..
// resolves to home, yet home/missing/.. is refused although it reads the same once the dots are
// cancelled out, because the missing folder cannot be walked through.
TEST_F(FileScopeTest, OnlyCanonicalPathsUnderARootAreAllowed)
{
    // The third root is relative and must admit nothing: the relative paths in the table are
    // refused although it is there.
    auto const scope = desktop::host::FileScope{{home_, sandbox_ / "linked-root", "relative/root"}};
    auto const home = home_.string();
    auto const cases = std::vector<ScopeCase>{
        {"a file under a root", home + "/docs/a.txt", home_ / "docs" / "a.txt"},
        {"the root itself", home, home_},
        {"a new file in an existing folder", home + "/docs/new.txt", home_ / "docs" / "new.txt"},
        {"a new file in a missing folder", home + "/missing/new.txt", std::nullopt},
        {"dot-dot that stays inside", home + "/docs/../docs/a.txt", home_ / "docs" / "a.txt"},
        {"dot-dot that climbs out", home + "/../outside/secret.txt", std::nullopt},
        {"dot-dot to a new file outside", home + "/../outside/new.txt", std::nullopt},
        {"a last component of dot-dot", home + "/docs/..", home_},
        {"a new last component of dot-dot", home + "/missing/..", std::nullopt},
        {"a symlinked folder pointing out", home + "/out-folder/secret.txt", std::nullopt},
        {"a new file in a symlinked folder pointing out", home + "/out-folder/new.txt", std::nullopt},
        {"a symlinked file pointing out", home + "/out-file", std::nullopt},
        {"a symlinked file pointing inside", home + "/in-file", home_ / "docs" / "a.txt"},
        {"under a root that is a symlink", (sandbox_ / "linked-root" / "d.txt").string(),
         sandbox_ / "real-data" / "d.txt"},
        {"the root's target by its own name", (sandbox_ / "real-data" / "d.txt").string(),
         sandbox_ / "real-data" / "d.txt"},
        {"a sibling whose name extends the root's", home + "-other/x.txt", std::nullopt},
        {"a relative path", "docs/a.txt", std::nullopt},
        {"a relative path that would resolve inside", "home/docs/a.txt", std::nullopt},
        {"an empty path", "", std::nullopt},
        {"outside every root", (outside_ / "secret.txt").string(), std::nullopt},
    };
    // The working folder belongs to the whole process, so the old one is kept to be put back. Seen
    // from the sandbox, home/docs/a.txt names a file that exists, so its refusal is about being
    // relative and not about being absent.
    auto const previous = fs::current_path();
    fs::current_path(sandbox_.path()); // a relative path must not be taken from here
    for (auto const& [name, path, resolved] : cases) {
        auto const result = scope.resolve(path);
        if (resolved) {
            // A fatal check, because the next line dereferences the result.
            ASSERT_TRUE(result.has_value()) << name << ": " << result.error().text;
            // Only the parent is made canonical, since fs::canonical throws for a file that does
            // not exist yet: home/docs/new.txt becomes canonical(home/docs) plus new.txt. It also
            // keeps the comparison right when the sandbox's own path contains a link.
            EXPECT_EQ(*result, fs::canonical(resolved->parent_path()) / resolved->filename()) << name;
        } else {
            ASSERT_FALSE(result.has_value()) << name;
            // The message repeats the path as the caller spelled it, dots and links included, not
            // the place it leads to.
            EXPECT_EQ(result.error().text, fmt::format("Access to {} is not allowed", path)) << name;
        }
    }
    fs::current_path(previous);
}

// The data folder lies inside a root, so the root alone would admit everything in it. A refusal
// needs both a reserved name and that folder: notes.txt in data/ and downloads.db in docs/ both
// stay reachable.
TEST_F(FileScopeTest, TheCoresOwnFilesInTheDataFolderAreNeverReachable)
{
    auto const data = home_ / "data";
    for (auto const* name : {"downloads.db", "downloads.db-journal", "downloads.db.damaged-20261217T125500Z",
                             "secret-key", "secret-key-location", "notes.txt"}) {
        write(data / name, "x");
    }
    write(data / "queues" / "q.json", "{}");
    write(home_ / "docs" / "downloads.db", "mine");
    // The two links give the reserved files other names, one through the last component and one
    // through a folder, so comparing the path as spelled would not be enough.
    fs::create_symlink(data / "downloads.db", home_ / "db-link");
    fs::create_directory_symlink(data, home_ / "data-link");
    auto scope = desktop::host::FileScope{{home_}, data};
    scope.add_picked(data / "downloads.db"); // a dialog's pick does not open them either
    auto const in_data = [&data](std::string_view name) { return (data / name).string(); };
    // The upper-case rows matter where the file system ignores case, as DOWNLOADS.DB would open
    // the same file there; they are refused on every system.
    auto const cases = std::vector<std::pair<std::string, bool>>{
        {in_data("downloads.db"), false},
        {in_data("downloads.db-journal"), false},
        {in_data("downloads.db-wal"), false}, // not there yet: a write would create it
        {in_data("downloads.db.damaged-20261217T125500Z"), false},
        {in_data("secret-key"), false},
        {in_data("secret-key-location"), false},
        {in_data("DOWNLOADS.DB"), false},
        {in_data("Secret-Key"), false},
        {(home_ / "docs" / ".." / "data" / "downloads.db").string(), false},
        {(home_ / "db-link").string(), false},
        {(home_ / "data-link" / "secret-key").string(), false},
        {(home_ / "data-link" / "downloads.db-shm").string(), false},
        {in_data("notes.txt"), true},
        {in_data("queues/q.json"), true},
        {(home_ / "docs" / "downloads.db").string(), true},
    };
    for (auto const& [path, allowed] : cases) {
        EXPECT_EQ(scope.resolve(path).has_value(), allowed) << path;
    }
}

// A pick admits just the picked file. other.txt lies in the same existing folder and is still
// refused, so picking secret.txt does not open up outside/.
TEST_F(FileScopeTest, APickedPathJoinsTheScope)
{
    auto scope = desktop::host::FileScope{{home_}};
    auto const secret = (outside_ / "secret.txt").string();
    EXPECT_FALSE(scope.resolve(secret).has_value());
    scope.add_picked(outside_ / "secret.txt");
    EXPECT_TRUE(scope.resolve(secret).has_value());
    EXPECT_FALSE(scope.resolve((outside_ / "other.txt").string()).has_value());

    // A file picked for saving does not exist yet.
    scope.add_picked(outside_ / "saved.json");
    EXPECT_TRUE(scope.resolve((outside_ / "saved.json").string()).has_value());
}

// Comparing whole vectors fixes the order too: the data folder, home, then the two folders under
// it. The fixture creates neither Downloads nor Documents, so roots are listed whether or not they
// exist.
TEST_F(FileScopeTest, TheUserRootsComeFromTheKnownFolders)
{
    auto const environment = platform::KnownFolderEnvironment{home_.string(), std::nullopt};
    EXPECT_EQ(desktop::host::FileScope::user_roots(environment, sandbox_ / "data"),
              (std::vector<fs::path>{sandbox_ / "data", home_, home_ / "Downloads", home_ / "Documents"}));
}

// in-file points to a file inside home/, so these failures are about the link itself and not about
// where it leads.
TEST_F(FileScopeTest, AFinalSymlinkIsNeverFollowed)
{
    // Were the link put in place after the scope's check, opening it must still fail.
    auto const read = desktop::host::read_text_file(home_ / "in-file");
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().text.find("in-file"), std::string::npos) << read.error().text;

    // The three checks tell the possible mistakes apart: following the link would leave "replaced"
    // in a.txt, and renaming over the link would leave a plain file in its place.
    EXPECT_FALSE(desktop::host::write_text_file(home_ / "in-file", "replaced").has_value());
    EXPECT_TRUE(fs::is_symlink(home_ / "in-file"));
    std::ifstream target{home_ / "docs" / "a.txt"};
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>{target}, {}), "a");
}

// directory_iterator gives entries in no set order, so they are sorted before being compared.
// Hidden names are included, which lets a leftover temporary file show up.
std::vector<fs::path> folder_entries(fs::path const& folder)
{
    auto entries = std::vector<fs::path>{};
    for (auto const& entry : fs::directory_iterator{folder}) {
        entries.push_back(entry.path().filename());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST_F(FileScopeTest, AWriteReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    auto const folder = home_ / "docs";
    // Sets owner read and write only, so that the check after the replacement can see whether the
    // new file came out with other permissions.
    fs::permissions(folder / "a.txt", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(desktop::host::write_text_file(folder / "a.txt", "new text").has_value());
    // b.txt does not exist before this, so creating a file is covered as well as replacing one.
    ASSERT_TRUE(desktop::host::write_text_file(folder / "b.txt", "").has_value());
    EXPECT_EQ(desktop::host::read_text_file(folder / "a.txt").value(), "new text");
    EXPECT_EQ(desktop::host::read_text_file(folder / "b.txt").value(), "");
    // The mask keeps the read, write and execute bits and drops the set-id and sticky ones.
    EXPECT_EQ(fs::status(folder / "a.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A write that cannot be renamed into place (a folder is in the way) leaves nothing behind either.
    fs::create_directories(folder / "taken" / "inner");
    EXPECT_FALSE(desktop::host::write_text_file(folder / "taken", "x").has_value());
    // The listing is one level deep, so inner does not appear; anything left by the failed write
    // would be a fourth entry.
    EXPECT_EQ(folder_entries(folder), (std::vector<fs::path>{"a.txt", "b.txt", "taken"}));
}

// Tests the size limit from both sides, then the content and the kind of file. Each refusal has
// its own message, compared in full.
TEST_F(FileScopeTest, ReadsRefuseLargeFilesAndTextThatIsNotUtf8)
{
    auto const large = home_ / "large.txt";
    {
        std::ofstream file{large, std::ios::binary};
        // Writing one byte at offset MaxTextFileBytes makes the file MaxTextFileBytes + 1 long
        // without writing the rest. The enclosing block closes the stream, so the size is final
        // before the read.
        file.seekp(static_cast<std::streamoff>(desktop::host::MaxTextFileBytes));
        file.put('x'); // one byte over the limit
    }
    auto const too_large = desktop::host::read_text_file(large);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().text, fmt::format("Cannot read {}: the file is larger than 64 MiB", large.string()));

    // Cut to exactly the limit, the file is accepted, so the limit is inclusive. What remains is
    // the zero-filled gap, and zero bytes are valid UTF-8.
    fs::resize_file(large, desktop::host::MaxTextFileBytes);
    EXPECT_EQ(desktop::host::read_text_file(large).value().size(), desktop::host::MaxTextFileBytes);

    auto const binary = home_ / "binary.txt";
    // C3 opens a two-byte sequence and needs a byte from 80 to BF after it; 28 is a plain "(", so
    // the sequence is broken.
    write(binary, std::string{"ok \xC3\x28 bad"});
    auto const invalid = desktop::host::read_text_file(binary);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().text, fmt::format("Cannot read {}: the file is not valid UTF-8 text", binary.string()));

    auto const not_a_file = desktop::host::read_text_file(home_ / "docs");
    ASSERT_FALSE(not_a_file.has_value());
    EXPECT_EQ(not_a_file.error().text, fmt::format("Cannot read {}: not a regular file", (home_ / "docs").string()));
}

} // namespace
} // namespace corvantile::test
