/*
 * Checks how a free file name is found in a folder from three sources: the disk, the stored
 * downloads and the reservations held by other calls. The fixture replaces the database with a
 * vector read by a coroutine, which can be made to fail or be held at a gate, so the concurrency
 * tests decide when a search sees what. A search loads the stored downloads, tries the wanted name
 * and its numbered forms, and returns a reservation that holds the result until released. The
 * folder tests pin when two spellings of a path count as one folder.
 */
#include "core/naming/unique_filename.hpp"

#include "core/naming/filename_folder.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <fmt/core.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::test {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using naming::FilenameReservation;
using naming::UniqueFilenames;
using types::Download;
using types::Uuid;

namespace {

using LoadResult = types::Result<std::vector<Download>>;

// Member order matters: `folder` reads `sandbox`, `gate` needs `io`, and `names` takes `pool` and
// a loader that uses the members above it. Since `names` is declared last, it is built last and
// destroyed first.
class UniqueFilenameTest : public ::testing::Test
{
protected:
    asio::io_context io;
    runtime::BlockingPool pool{2};
    Sandbox sandbox;
    fs::path const folder = sandbox.path();

    // What the loader answers: a copy of `stored` taken when it is called, or a database error.
    std::vector<Download> stored;
    bool load_fails = false;
    // While set, the loader waits after taking its copy until `gate` is cancelled.
    bool hold_loader = false;
    // Raised in the same step that copies `stored`, with no suspension between, so a test that
    // sees the count go up knows the copy has been taken.
    int loads_started = 0;
    // Set to the latest possible time, so in practice cancelling it is what ends a wait.
    asio::steady_timer gate{io, asio::steady_timer::time_point::max()};

    UniqueFilenames names{pool, [this]() -> asio::awaitable<LoadResult> {
                              ++loads_started;
                              // Copied before the first suspension: a download stored while the
                              // loader waits is missing from this answer, as with a database read
                              // that came too early.
                              auto snapshot = stored;
                              // Lets other calls run up to their own load before this one goes on.
                              co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
                              if (hold_loader) {
                                  // The wait ends by cancellation, which as_tuple returns as a
                                  // value; with plain use_awaitable it would throw out of the
                                  // loader.
                                  co_await gate.async_wait(asio::as_tuple(asio::use_awaitable));
                              }
                              if (load_fails) {
                                  auto error = types::CoreError{types::CoreError::Database{"database is locked"}};
                                  co_return error;
                              }
                              co_return snapshot;
                          }};

    FilenameReservation reserve(std::string wanted,
                                std::optional<Uuid> exclude_id = std::nullopt,
                                std::optional<fs::path> in = std::nullopt)
    {
        return run_async(io, names.unique_filename(in.value_or(folder), std::move(wanted), exclude_id));
    }

    // The name alone; its reservation is released at once, as after a save.
    std::string
    unique(std::string wanted, std::optional<Uuid> exclude_id = std::nullopt, std::optional<fs::path> in = std::nullopt)
    {
        // The temporary reservation lives until the end of this statement, so the name is copied
        // out before it is released.
        return reserve(std::move(wanted), exclude_id, std::move(in)).name();
    }

    // The temporary stream is closed at the end of the statement, so the file is there when the
    // next search looks.
    void create_file(std::string const& name) const { std::ofstream{folder / name} << "x"; }

    // Adds a stored download without creating a file or a reservation, so a test can tell which
    // source took a name. The returned id serves as `exclude_id`.
    Uuid store(fs::path destination, std::string filename)
    {
        auto download = Download{};
        download.id = types::new_uuid_v4();
        download.filename = std::move(filename);
        download.destination = std::move(destination);
        stored.push_back(download);
        return download.id;
    }
};

struct DiskCase
{
    std::string_view label;
    std::vector<std::string_view> files;
    std::vector<std::string_view> folders;
    std::string_view wanted;
    std::string_view expected;
};

TEST_F(UniqueFilenameTest, FirstNameFreeOnDiskWins)
{
    // The number goes before the last extension and counts up from 1, and the first gap is used:
    // with "report.pdf" and "report (2).pdf" present the answer is "report (1).pdf". A number
    // already in the wanted name is not read as a counter, so "report (1).pdf" leads to "report
    // (1) (1).pdf".
    auto const cases = {
        DiskCase{"free name unchanged", {}, {}, "report.pdf", "report.pdf"},
        DiskCase{"taken", {"report.pdf"}, {}, "report.pdf", "report (1).pdf"},
        DiskCase{"next number", {"report.pdf", "report (1).pdf"}, {}, "report.pdf", "report (2).pdf"},
        DiskCase{"first gap wins", {"report.pdf", "report (2).pdf"}, {}, "report.pdf", "report (1).pdf"},
        DiskCase{"no extension", {"README"}, {}, "README", "README (1)"},
        DiskCase{"last extension only", {"archive.tar.gz"}, {}, "archive.tar.gz", "archive.tar (1).gz"},
        DiskCase{"digits are no extension", {"build.2024"}, {}, "build.2024", "build.2024 (1)"},
        DiskCase{"leading dot is no extension", {".bashrc"}, {}, ".bashrc", ".bashrc (1)"},
        DiskCase{"counter not recognised", {"report (1).pdf"}, {}, "report (1).pdf", "report (1) (1).pdf"},
        DiskCase{"a folder takes the name", {}, {"report.pdf"}, "report.pdf", "report (1).pdf"},
        // The disk answers by its own letter-case rules; the sandbox's file system tells the cases apart.
        DiskCase{"other letter case on disk", {"Report.pdf"}, {}, "report.pdf", "report.pdf"},
    };
    for (auto const& c : cases) {
        // One sandbox serves all the cases, so entries of the previous case must go or they would
        // take names in this one.
        for (auto const& entry : fs::directory_iterator{folder}) {
            fs::remove_all(entry.path());
        }
        for (auto const name : c.files) {
            create_file(std::string{name});
        }
        for (auto const name : c.folders) {
            fs::create_directory(folder / name);
        }
        EXPECT_EQ(unique(std::string{c.wanted}), c.expected) << c.label;
    }
}

TEST_F(UniqueFilenameTest, LinksAreFollowed)
{
    create_file("target.bin");
    fs::create_symlink(folder / "target.bin", folder / "link.bin");
    fs::create_symlink(folder / "missing.bin", folder / "dangling.bin");

    EXPECT_EQ(unique("link.bin"), "link (1).bin");
    // Nothing can be read behind a dangling link, so its name counts as free.
    EXPECT_EQ(unique("dangling.bin"), "dangling.bin");
}

// The folder is not created, so nothing on disk can take a name there and the stored download
// decides alone.
TEST_F(UniqueFilenameTest, MissingFolderLeavesOnlyStoredNames)
{
    auto const missing = folder / "missing";
    store(missing, "setup.exe");

    EXPECT_EQ(unique("setup.exe", std::nullopt, missing), "setup (1).exe");
    EXPECT_EQ(unique("other.exe", std::nullopt, missing), "other.exe");
}

TEST_F(UniqueFilenameTest, WantedNameIsAppendedToTheFolderNotJoinedAsAPath)
{
    // Joined as a path, an absolute name would replace the folder, and the existing folder would take it.
    auto const absolute = folder.string();
    EXPECT_EQ(unique(absolute), absolute);
}

TEST_F(UniqueFilenameTest, StoredDownloadsOfTheFolderTakeTheirExactNames)
{
    create_file("setup.exe");
    store(folder, "setup (1).exe"); // queued: no file yet
    store(folder / "elsewhere", "setup (2).exe");
    store(folder, "Setup (2).exe");

    // The file takes the plain name and the queued download takes "(1)". "(2)" is free because one
    // download of that name lies in another folder and the other differs in letter case.
    EXPECT_EQ(unique("setup.exe"), "setup (2).exe");
    // Three names were tried on one load: the stored downloads are read once per search, not once
    // per candidate.
    EXPECT_EQ(loads_started, 1);
}

TEST_F(UniqueFilenameTest, ExcludedDownloadDoesNotTakeItsOwnName)
{
    auto const own = store(folder, "report.pdf");
    store(folder, "report (1).pdf");

    EXPECT_EQ(unique("report.pdf", own), "report.pdf");
    // Excluding a download frees its own name only. Here the other download holds "report
    // (1).pdf", so a number is added to that.
    EXPECT_EQ(unique("report (1).pdf", own), "report (1) (1).pdf");
    EXPECT_EQ(unique("report.pdf"), "report (2).pdf");
}

TEST_F(UniqueFilenameTest, UnreadableStoredDownloadsLeaveTheDiskToDecide)
{
    create_file("report.pdf");
    store(folder, "report (1).pdf");
    load_fails = true;

    // The failed load does not fail the call. The stored "report (1).pdf" goes unseen and the name
    // is given out, as the disk holds just "report.pdf".
    EXPECT_EQ(unique("report.pdf"), "report (1).pdf");
}

struct FolderCase
{
    std::string_view stored;
    std::string_view asked;
    bool same;
};

// Repeated and trailing slashes and inner "." parts do not count. A leading "./" of a relative
// path does, ".." is not resolved, so "a/../b" differs from "b", and letter case and backslashes
// are compared as they are.
TEST(FilenameFolder, FoldersCompareByComponents)
{
    auto const cases = {
        FolderCase{"/home/me/Downloads/", "/home/me/Downloads", true},
        FolderCase{"/home//me///Downloads", "/home/me/Downloads", true},
        FolderCase{"/home/./me/.", "/home/me", true},
        FolderCase{"/./home", "/home", true},
        FolderCase{"//", "/", true},
        FolderCase{"a/", "a", true},
        FolderCase{"./a", "./a/", true},
        FolderCase{"./a", "a", false},
        FolderCase{"/a", "a", false},
        FolderCase{"a/../b", "b", false},
        FolderCase{"/home/me/downloads", "/home/me/Downloads", false},
        FolderCase{"a\\b", "a/b", false},
        FolderCase{"/ab", "/a/b", false},
    };
    for (auto const& c : cases) {
        // Compares two keys with each other and not with a fixed text, so the form of the key is
        // free to change.
        EXPECT_EQ(naming::filename_folder_key(std::string{c.stored}) ==
                      naming::filename_folder_key(std::string{c.asked}),
                  c.same)
            << c.stored << " vs " << c.asked;
    }
}

TEST_F(UniqueFilenameTest, StoredDestinationIsMatchedByComponentsWithLetterCase)
{
    auto const downloads = folder / "Downloads";
    store(fs::path{downloads.string() + "//"}, "a.txt");
    store(folder / "." / "Downloads", "b.txt");
    store(folder / "downloads", "c.txt");

    EXPECT_EQ(unique("a.txt", std::nullopt, downloads), "a (1).txt");
    EXPECT_EQ(unique("b.txt", std::nullopt, downloads), "b (1).txt");
    EXPECT_EQ(unique("c.txt", std::nullopt, downloads), "c.txt");
}

TEST_F(UniqueFilenameTest, AfterAllNumberedNamesARandomSuffixIsGivenUntested)
{
    struct Case
    {
        std::string wanted;
        std::string stem;
        std::string extension; // with its dot
        std::string pattern;
    };
    auto const cases = std::vector<Case>{
        {"report.pdf", "report", ".pdf", "report_[0-9a-f]{8}\\.pdf"},
        {"README", "README", "", "README_[0-9a-f]{8}"},
    };
    for (auto const& [wanted, stem, extension, pattern] : cases) {
        // Without this the names stored for the previous case would pile up.
        stored.clear();
        store(folder, wanted);
        // With the wanted name itself this takes 1000 names, the last of them "(999)", which uses
        // up the numbered forms.
        for (auto n = 1; n <= 999; ++n) {
            store(folder, fmt::format("{} ({}){}", stem, n, extension));
        }
        // "(1000)" would be free, but it is never tried.
        auto const first = unique(wanted);
        auto const second = unique(wanted);
        EXPECT_THAT(first, ::testing::MatchesRegex(pattern));
        EXPECT_THAT(second, ::testing::MatchesRegex(pattern));
        EXPECT_NE(first, second);
    }
}

TEST_F(UniqueFilenameTest, HeldReservationTakesItsNameUntilReleased)
{
    auto first = reserve("a.txt");
    ASSERT_EQ(first.name(), "a.txt");

    EXPECT_EQ(unique("a.txt"), "a (1).txt");
    // The same folder written another way, and another folder.
    EXPECT_EQ(unique("a.txt", std::nullopt, fs::path{folder.string() + "/./"}), "a (1).txt");
    EXPECT_EQ(unique("a.txt", std::nullopt, folder / "other"), "a.txt");

    auto moved = std::move(first);
    // Assigning over a moved-from reservation must not release the name that `moved` now holds.
    first = FilenameReservation{};
    EXPECT_EQ(unique("a.txt"), "a (1).txt") << "a moved reservation still holds its name";

    moved.release();
    EXPECT_EQ(moved.name(), "a.txt");
    EXPECT_EQ(unique("a.txt"), "a.txt");
}

TEST_F(UniqueFilenameTest, ConcurrentCallsForOneFolderGetDifferentNames)
{
    // Both searches are queued before `io` runs, and the loader yields once after its copy, so
    // each has loaded before either settles on a name. The stored downloads cannot keep them
    // apart; the reservation of the one that finishes first must.
    auto first = asio::co_spawn(io, names.unique_filename(folder, "report.pdf"), asio::use_future);
    auto second = asio::co_spawn(io, names.unique_filename(folder, "report.pdf"), asio::use_future);
    // Returns as soon as there is no work left; the 20 seconds only bound a hang. The futures are
    // checked before get(), which would block for good with nobody running `io`.
    io.run_for(20s);

    ASSERT_EQ(first.wait_for(0s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(0s), std::future_status::ready);
    auto const a = first.get();
    auto const b = second.get();
    EXPECT_EQ(loads_started, 2);
    // Either call may win, so the order is left open. The extra parentheses keep the comma in the
    // braces from splitting the macro argument.
    EXPECT_THAT((std::vector{a.name(), b.name()}), ::testing::UnorderedElementsAre("report.pdf", "report (1).pdf"));
}

TEST_F(UniqueFilenameTest, NameSavedAndReleasedDuringASearchStaysTakenForIt)
{
    auto first = reserve("a.txt");
    ASSERT_EQ(first.name(), "a.txt");

    // A second search reads the stored downloads before the first download is saved...
    hold_loader = true;
    auto second = asio::co_spawn(io, names.unique_filename(folder, "a.txt"), asio::use_future);
    // An io_context that has run out of work stays stopped and runs nothing until it is restarted,
    // and the reserve() above has already used this one.
    io.restart();
    // Runs one handler at a time and stops once the second search has taken its copy, which cannot
    // hold "a.txt" yet. A result of 0 means nothing ran within a second, which ends the loop and
    // lets the assertion report it.
    while (loads_started < 2 && io.run_one_for(1s) != 0) {
    }
    ASSERT_EQ(loads_started, 2);

    // ...then the first is saved and its reservation released.
    store(folder, "a.txt");
    first.release();

    // The flag is cleared before the cancel because the loader may not have reached the gate yet.
    // Cancelling a timer with no waiter does nothing, and the loader would then wait on it without
    // end.
    hold_loader = false;
    gate.cancel();
    io.run_for(20s);
    ASSERT_EQ(second.wait_for(0s), std::future_status::ready);
    // Neither the early copy, the disk nor a live reservation shows "a.txt" as taken, so the
    // search itself must remember names released while it runs. The reservation from get() is a
    // temporary and ends with this statement; if it were kept, the next call would give "a
    // (2).txt".
    EXPECT_EQ(second.get().name(), "a (1).txt");
    // Once the search is over, the stored download alone takes the name.
    EXPECT_EQ(unique("a.txt"), "a (1).txt");
}

} // namespace

} // namespace corvantile::test
