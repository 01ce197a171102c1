/*
 * Checks how the download, document and application data folders are derived from a home folder,
 * the XDG settings and the user-dirs file. Most tests pass a KnownFolderEnvironment built by hand,
 * so the result does not depend on the account running them; the last one compares that route with
 * the real process environment. The fixture gives each test its own folder tree on disk, while the
 * data folder table needs no files. A free-space check on an existing and a missing folder is
 * included.
 */
#include "platform/free_space.hpp"
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace corvantile::test {
namespace {

using platform::KnownFolderEnvironment;

// A temporary home folder with an optional user-dirs file in its .config folder.
class KnownFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and root_
        // must be taken from that string after the call.
        auto pattern = (std::filesystem::temp_directory_path() / "known-folders-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        home_ = root_ / "home";
        std::filesystem::create_directories(home_ / ".config");
    }

    void TearDown() override { std::filesystem::remove_all(root_); }

    // Creates missing parents and replaces earlier content, so one test can write the same file
    // again and again with different text.
    static void write(std::filesystem::path const& file, std::string const& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream{file} << text;
    }

    // The config home is left unset, which makes the lookup use .config under home_.
    [[nodiscard]] KnownFolderEnvironment with_home() const { return KnownFolderEnvironment{home_.string(), {}}; }

    std::filesystem::path root_;
    // Lies one level below root_, so a separate config folder can be placed beside it, outside the
    // home.
    std::filesystem::path home_;
};

struct UserDirsCase
{
    char const* file_text;
    char const* expected; // relative to the home folder unless absolute
};

TEST_F(KnownFoldersTest, ReadsTheDownloadLineOfTheUserDirsFile)
{
    // When the key appears twice the last line wins, and blanks around the key and the equals sign
    // are accepted. $HOME counts just as a whole first component, so $HOMEWORK is not expanded to
    // the home folder plus "WORK". The trailing slash must be dropped because paths with and
    // without one compare unequal.
    auto const cases = std::vector<UserDirsCase>{
        {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", "Téléchargements"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", "dl"},
        {"XDG_DOWNLOAD_DIR=\"/srv/downloads\"", "/srv/downloads"},
        {"  XDG_DOWNLOAD_DIR = \"$HOME/a \\\"b\\\"\"\n", "a \"b\""},
        {"XDG_DOWNLOAD_DIR=\"$HOME/first\"\nXDG_DOWNLOAD_DIR=\"$HOME/second\"\n", "second"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/trailing/\"\n", "trailing"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", ""},
        // Forms the file does not allow fall back to Downloads in the home folder.
        {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", "Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOMEWORK/dl\"\n", "Downloads"},
        {"XDG_DOWNLOAD_DIR=$HOME/unquoted\n", "Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/unterminated\n", "Downloads"},
        {"# XDG_DOWNLOAD_DIR=\"$HOME/commented\"\n", "Downloads"},
        {"", "Downloads"},
    };
    for (auto const& [file_text, expected] : cases) {
        write(home_ / ".config" / "user-dirs.dirs", file_text);
        auto const folder = platform::downloads_folder(with_home());
        ASSERT_TRUE(folder.has_value()) << file_text;
        // An absolute expectation stands as it is and a relative one is joined to home_. The bare
        // $HOME row needs its own branch: joining home_ with nothing would append a separator, and
        // the result would no longer equal home_.
        auto const expected_path = std::filesystem::path{expected}.is_absolute() ? std::filesystem::path{expected}
                                   : std::string{expected}.empty()               ? home_
                                                                                 : home_ / expected;
        EXPECT_EQ(*folder, expected_path) << file_text;
    }
}

TEST_F(KnownFoldersTest, WithoutAUserDirsFileTheFolderIsDownloadsInTheHomeFolder)
{
    EXPECT_EQ(platform::downloads_folder(with_home()), home_ / "Downloads");
}

TEST_F(KnownFoldersTest, TheDocumentsFolderComesFromItsOwnLineOfTheSameFile)
{
    // No file has been written yet, so this is the default; the next lines then show each folder
    // picking its own entry from one file.
    EXPECT_EQ(platform::documents_folder(with_home()), home_ / "Documents");

    write(home_ / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\nXDG_DOCUMENTS_DIR=\"$HOME/papers\"\n");
    EXPECT_EQ(platform::documents_folder(with_home()), home_ / "papers");
    EXPECT_EQ(platform::downloads_folder(with_home()), home_ / "dl");
    // With neither a home nor a config home there is nothing to build even the default from.
    EXPECT_EQ(platform::documents_folder(KnownFolderEnvironment{}), std::nullopt);
}

TEST_F(KnownFoldersTest, AnAbsoluteConfigHomeReplacesTheDotConfigFolder)
{
    // Both files exist with different values, so the answer reveals which one was read.
    write(home_ / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/from-dot-config\"\n");
    write(root_ / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/from-config-home\"\n");

    auto environment = with_home();
    environment.xdg_config_home = (root_ / "config").string();
    EXPECT_EQ(platform::downloads_folder(environment), home_ / "from-config-home");

    // Empty or relative values are ignored, as the base-directory rules say.
    for (auto const* ignored : {"", "config"}) {
        // The same environment object is reused; an ignored value must lead back to the .config
        // file, not to the Downloads default.
        environment.xdg_config_home = ignored;
        EXPECT_EQ(platform::downloads_folder(environment), home_ / "from-dot-config") << ignored;
    }
}

TEST_F(KnownFoldersTest, WithoutAHomeFolderOnlyAnAbsoluteEntryCounts)
{
    // An unset home and an empty one give the same answer: no folder.
    EXPECT_EQ(platform::downloads_folder(KnownFolderEnvironment{}), std::nullopt);
    EXPECT_EQ(platform::downloads_folder(KnownFolderEnvironment{std::string{}, std::nullopt}), std::nullopt);

    write(root_ / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n");
    // The config home alone is enough to find the file, and an absolute entry needs no home to be
    // resolved.
    EXPECT_EQ(platform::downloads_folder(KnownFolderEnvironment{std::nullopt, (root_ / "config").string()}),
              std::filesystem::path{"/srv/downloads"});

    // The file is found again, but $HOME has no value to expand to, and the Downloads default
    // would need a home too, so there is no answer.
    write(root_ / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n");
    EXPECT_EQ(platform::downloads_folder(KnownFolderEnvironment{std::nullopt, (root_ / "config").string()}),
              std::nullopt);
}

TEST(KnownFolders, DataFolderTable)
{
    struct Case
    {
        char const* name;
        KnownFolderEnvironment environment;
        std::optional<std::filesystem::path> expected;
    };
    // The initializers are home, config home and data home, in that order. An absolute data home
    // is used directly, even without a home; an empty or relative one counts as unset and gives
    // way to .local/share under the home.
    Case const cases[] = {
        {"data home set", {"/home/u", {}, "/data"}, "/data/com.corvantile.downloader"},
        {"no data home", {"/home/u", {}, std::nullopt}, "/home/u/.local/share/com.corvantile.downloader"},
        {"empty data home", {"/home/u", {}, ""}, "/home/u/.local/share/com.corvantile.downloader"},
        {"relative data home", {"/home/u", {}, "data"}, "/home/u/.local/share/com.corvantile.downloader"},
        {"data home without a home", {std::nullopt, {}, "/data"}, "/data/com.corvantile.downloader"},
        {"nothing known", {std::nullopt, {}, std::nullopt}, std::nullopt},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(platform::app_data_folder(c.environment), c.expected) << c.name;
    }
}

TEST(FreeSpace, AnExistingFolderHasAnAnswerAndAMissingOneHasNone)
{
    auto const here = platform::free_space(std::filesystem::temp_directory_path());
    ASSERT_TRUE(here.has_value());
    // Needs some room left on the temporary file system; a completely full one would fail here.
    EXPECT_GT(*here, 0U);
    EXPECT_EQ(platform::free_space("/no/such/folder/anywhere"), std::nullopt);
}

TEST(KnownFolders, TheProcessEnvironmentIsRead)
{
    auto const* home = std::getenv("HOME");
    auto const environment = platform::current_known_folder_environment();
    // HOME may be unset or empty where the tests run, and then there is no value to compare with.
    if (home != nullptr && *home != '\0') {
        EXPECT_EQ(environment.home, std::string{home});
    }
    // The overload without arguments must agree with passing the current environment explicitly,
    // whatever that resolves to on this machine.
    EXPECT_EQ(platform::downloads_folder(), platform::downloads_folder(environment));
}

} // namespace
} // namespace corvantile::test
