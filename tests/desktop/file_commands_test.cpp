/*
 * Tests the commands that ask whether a path exists, delete the file of a stored download, and
 * move that file to another folder. The command tests call by name, compare the whole reply and,
 * where something could have changed, check the disk, the stored record and the announced updates.
 * The delete and move fixtures save records first, because both commands go by the folder and name
 * a record gives. The last tests call move_file directly with a rename function of their own,
 * which lets them play a file system boundary or a race without a second disk or process.
 */
#include "apps/desktop/commands/file_move.hpp"
#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/persistence.hpp"
#include "tests/core/core_fixture.hpp"
#include "tests/desktop/core_commands_fixture.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using desktop::host::failure_reply;
using desktop::host::success_reply;

// Creates missing parent folders first and replaces the content of an existing file. The temporary
// stream closes at the end of its statement, so the content is written before the caller looks.
void write_file(fs::path const& path, std::string const& content = "data")
{
    fs::create_directories(path.parent_path());
    std::ofstream{path, std::ios::binary} << content;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty content also
// proves that the file is there.
std::string read_file(fs::path const& path)
{
    auto in = std::ifstream{path, std::ios::binary};
    return std::string{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

using FileCommands = DesktopCommandsFixture;

TEST_F(FileCommands, FileExistsFollowsLinks)
{
    write_file(sandbox / "file.iso");
    fs::create_directory(sandbox / "folder");
    fs::create_symlink(sandbox / "file.iso", sandbox / "link");
    fs::create_symlink(sandbox / "gone", sandbox / "dangling");

    // The dangling link answers false because its target is looked up, not the link. The last path
    // uses a file as if it were a folder, where the lookup fails with "not a directory", and that
    // too must come back as false and not as an error.
    auto const cases = std::vector<std::pair<fs::path, bool>>{
        {sandbox / "file.iso", true},  {sandbox / "folder", true},   {sandbox / "link", true},
        {sandbox / "dangling", false}, {sandbox / "missing", false}, {sandbox / "file.iso" / "x", false},
    };
    for (auto const& [path, exists] : cases) {
        EXPECT_EQ(call("file_exists", {{"path", path.string()}}), success_reply(exists ? "true" : "false")) << path;
    }
}

// A real core whose stored downloads own the files delete_file_only may delete.
class DeleteFileOnly : public CoreCommandsFixture
{
protected:
    // Saves the record only and creates no file, so a test can own a path at which nothing exists.
    void own(fs::path const& path)
    {
        auto download = types::new_download("https://files.example.com/" + path.filename().string(), path.parent_path(),
                                            types::nil_uuid());
        download.filename = path.filename().string();
        ASSERT_TRUE(run(storage::save_download(persistence(), download)));
    }

    desktop::host::CommandReply delete_file(std::string const& path)
    {
        return call("delete_file_only", {{"path", path}});
    }
};

// All four names belong to stored downloads, so the different outcomes come from what lies on
// disk: a file, nothing, a link and a folder.
TEST_F(DeleteFileOnly, UnlinksADownloadsFileAndNeverAFolder)
{
    auto const folder = sandbox / "Downloads";
    write_file(folder / "file.iso");
    write_file(folder / "target.iso");
    fs::create_symlink(folder / "target.iso", folder / "link");
    fs::create_directory(folder / "empty");
    for (auto const* name : {"file.iso", "missing.iso", "link", "empty"}) {
        own(folder / name);
    }

    EXPECT_EQ(delete_file(folder.string() + "//file.iso"), null_reply()) << "folders compare by their components";
    EXPECT_FALSE(fs::exists(folder / "file.iso"));
    // A file that is already gone counts as deleted.
    EXPECT_EQ(delete_file((folder / "missing.iso").string()), null_reply());
    EXPECT_EQ(delete_file((folder / "link").string()), null_reply());
    // symlink_status looks at the link itself, while the next check shows that its target was not
    // deleted through it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "link")));
    EXPECT_TRUE(fs::exists(folder / "target.iso"));

    // The folder is empty on purpose: std::filesystem::remove would delete an empty folder, and
    // the command must refuse it even though a record names it.
    EXPECT_EQ(delete_file((folder / "empty").string()), failure_reply("Is a directory"));
    EXPECT_TRUE(fs::is_directory(folder / "empty"));
}

// Only the file a stored download names: its folder and its name, neither alone, and ".." is not resolved.
TEST_F(DeleteFileOnly, RefusesEveryOtherPathAndTouchesNothing)
{
    auto const folder = sandbox / "Downloads";
    write_file(folder / "file.iso");
    write_file(folder / "other.iso");
    write_file(sandbox / "file.iso");
    // The same file name in other folders catches a check that compares names alone.
    write_file(sandbox / "Elsewhere" / "file.iso");
    own(folder / "file.iso");

    // The path through ".." and back into Downloads does lead to the owned file, yet it is refused
    // because it is not spelled like the record's folder.
    auto const refused = std::vector<std::string>{
        (folder / "other.iso").string(),
        (sandbox / "file.iso").string(),
        (sandbox / "Elsewhere" / "file.iso").string(),
        (folder / ".." / "Elsewhere" / "file.iso").string(),
        (folder / ".." / "Downloads" / "file.iso").string(),
        folder.string(),
        folder.string() + "/",
        "/etc/passwd",
        "",
    };
    for (auto const& path : refused) {
        EXPECT_EQ(delete_file(path), failure_reply("Not the file of a download: " + path));
    }
    // The owned file is checked as well, since one of the refused paths resolves to it.
    for (auto const& kept :
         {folder / "file.iso", folder / "other.iso", sandbox / "file.iso", sandbox / "Elsewhere" / "file.iso"}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
}

// Without a core no record can vouch for the path, so the file must stay.
TEST_F(FileCommands, DeleteFileOnlyWithoutCoreAnswersCoreNotInitialized)
{
    write_file(sandbox / "file.iso");
    EXPECT_EQ(call("delete_file_only", {{"path", (sandbox / "file.iso").string()}}),
              failure_reply("Core not initialized"));
    EXPECT_TRUE(fs::exists(sandbox / "file.iso"));
}

TEST_F(FileCommands, MoveWithoutCoreAnswersCoreNotInitialized)
{
    auto const args = nlohmann::json{{"id", "7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45"}, {"new_destination", "/x"}};
    EXPECT_EQ(call("move_download_file", args), failure_reply("Core not initialized"));
    // The id is parsed before the core is asked for: "abc" has 3 characters and gets the length
    // error, although there is no core here either.
    EXPECT_EQ(call("move_download_file", {{"id", "abc"}, {"new_destination", "/x"}}),
              failure_reply("invalid length: expected length 32 for simple format, found 3"));
}

// A real core on a sandboxed data folder, holding one completed download whose file is in the sandbox.
class MoveDownloadFile : public CoreCommandsFixture
{
protected:
    // The record as SetUp saved it. Tests that change the stored one work on a copy, so this stays
    // the reference for expect_untouched.
    types::Download download;
    // Optional because the receiver can be made only once the core is running, and must be let go
    // before the core is torn down.
    std::optional<runtime::BroadcastReceiver<types::CoreEvent>> events;

    void SetUp() override
    {
        CoreCommandsFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here before core() is used.
        if (HasFatalFailure()) {
            return;
        }
        events = core().subscribe();

        download = types::new_download("https://files.example.com/iso/debian-12.iso", sandbox / "Downloads",
                                       types::nil_uuid());
        download.status = types::DownloadStatus::Completed;
        // Matches the four bytes of "data" written below.
        download.size = 4;
        download.downloaded = 4;
        // Saving straight to the storage announces nothing, so updates() stays empty until a
        // command changes the record.
        save(download);
        write_file(source(), "data");
    }

    void TearDown() override
    {
        events.reset();
        CoreCommandsFixture::TearDown();
    }

    void save(types::Download const& record)
    {
        ASSERT_TRUE(run(storage::save_download(core::CoreParts::of(core()).persistence, record)));
    }

    types::Download stored()
    {
        return run(storage::get_download(core::CoreParts::of(core()).persistence, download.id)).value().value();
    }

    // Built from the sandbox and not from the record, so it still names the old place after a
    // move.
    [[nodiscard]] fs::path source() const { return sandbox / "Downloads" / "debian-12.iso"; }

    desktop::host::CommandReply move_to(fs::path const& folder)
    {
        return call("move_download_file",
                    {{"id", types::uuid_to_string(download.id)}, {"new_destination", folder.string()}});
    }

    // The records announced since the last look.
    std::vector<types::Download> updates()
    {
        auto found = std::vector<types::Download>{};
        // Empties the channel without waiting. Items that hold no event, and events of other
        // kinds, are skipped.
        while (auto received = events->try_recv()) {
            if (auto const* event = std::get_if<types::CoreEvent>(&*received)) {
                if (auto const* updated = std::get_if<types::event::DownloadUpdated>(event)) {
                    found.push_back(updated->download);
                }
            }
        }
        return found;
    }

    // The move changed nothing: the file, the record and the event channel are as before.
    void expect_untouched()
    {
        // Calling this also uses up the waiting updates, so a second call in the same test judges
        // only what came after the first.
        EXPECT_EQ(read_file(source()), "data");
        EXPECT_EQ(stored().destination, download.destination);
        EXPECT_EQ(updates(), std::vector<types::Download>{});
    }
};

// Two levels of the folder are missing and must be created. The trailing slash is part of what is
// recorded, as the text is saved the way it was passed.
TEST_F(MoveDownloadFile, MovesIntoANewFolderAndRecordsItAsPassed)
{
    // The record changes after the command has read it; only the folder may change in what is saved.
    auto const folder = (sandbox / "ISOs" / "Debian").string() + "/";
    auto renamed = download;
    renamed.color = "#ff0000";
    save(renamed);

    EXPECT_EQ(move_to(folder), null_reply());

    EXPECT_FALSE(fs::exists(source()));
    EXPECT_EQ(read_file(sandbox / "ISOs" / "Debian" / "debian-12.iso"), "data");
    // Starts from the recolored copy, so saving back a record with the old color would fail the
    // comparison.
    auto expected = renamed;
    expected.destination = folder;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(updates(), std::vector<types::Download>{expected});
}

// Source and target are the same path here, which must not be taken for a different file in the
// way. The record is still saved and announced once.
TEST_F(MoveDownloadFile, MoveOntoItselfIsNoError)
{
    EXPECT_EQ(move_to(sandbox / "Downloads"), null_reply());
    EXPECT_EQ(read_file(source()), "data");
    EXPECT_EQ(updates().size(), 1U);
}

TEST_F(MoveDownloadFile, RefusalsChangeNothing)
{
    write_file(sandbox / "Taken" / "debian-12.iso", "other");
    EXPECT_EQ(move_to(sandbox / "Taken"),
              failure_reply("A different file already exists: " + (sandbox / "Taken" / "debian-12.iso").string()));
    EXPECT_EQ(read_file(sandbox / "Taken" / "debian-12.iso"), "other");
    expect_untouched();

    // A registered streaming job is enough to make the download count as running, although its
    // stored status is Completed.
    run(core::CoreParts::of(core()).streaming_jobs->insert(download.id, core::StreamingJob{}));
    EXPECT_EQ(move_to(sandbox / "ISOs"), failure_reply("Cannot move a running download"));
    // The refusal comes before the destination folder is created.
    EXPECT_FALSE(fs::exists(sandbox / "ISOs"));
    expect_untouched();
}

// The registry of running plain downloads is asked through the context, like the streaming jobs.
TEST_F(MoveDownloadFile, RunningCheckOfTheContextIsAsked)
{
    auto asked = std::make_shared<std::vector<types::Uuid>>();
    // Binds the commands again with a running check that notes the id and answers true. No
    // streaming job is registered here, so the refusal can come only from this check.
    bind(host(), [asked](desktop::CommandContext& context) {
        context.desktop.download_running = [asked](core::Core, types::Uuid id) -> boost::asio::awaitable<bool> {
            asked->push_back(id);
            co_return true;
        };
    });
    EXPECT_EQ(move_to(sandbox / "ISOs"), failure_reply("Cannot move a running download"));
    // The check is asked exactly once, and for the download being moved.
    EXPECT_EQ(*asked, std::vector<types::Uuid>{download.id});
    expect_untouched();
}

TEST_F(MoveDownloadFile, FailuresBeforeTheMoveLeaveFileAndRecord)
{
    write_file(sandbox / "plain.txt");
    // A folder cannot be created below a plain file, so this fails while the source is still in
    // its place.
    EXPECT_EQ(move_to(sandbox / "plain.txt" / "ISOs"),
              failure_reply("Failed to create destination directory: Not a directory"));
    expect_untouched();

    auto const unknown = types::uuid_to_string(types::new_uuid_v4());
    EXPECT_EQ(call("move_download_file", {{"id", unknown}, {"new_destination", "/x"}}),
              failure_reply("Download not found: " + unknown));

    // With the source gone, the command must notice before it creates the destination, or an empty
    // folder would be left behind.
    fs::remove(source());
    EXPECT_EQ(move_to(sandbox / "ISOs"), failure_reply("Source file not found: " + source().string()));
    EXPECT_FALSE(fs::exists(sandbox / "ISOs"));
}

// A folder on another file system than the sandbox: /dev/shm is a tmpfs on Linux.
class OtherFileSystemFolder
{
public:
    OtherFileSystemFolder()
    {
        auto pattern = std::string{"/dev/shm/corvantile-test-XXXXXX"};
        // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
        // string. If it fails, path_ stays empty and the destructor removes nothing.
        if (fs::is_directory("/dev/shm") && ::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    // Neither copied nor moved: two objects with the same path would both delete the folder.
    OtherFileSystemFolder(OtherFileSystemFolder const&) = delete;
    OtherFileSystemFolder& operator=(OtherFileSystemFolder const&) = delete;
    OtherFileSystemFolder(OtherFileSystemFolder&&) = delete;
    OtherFileSystemFolder& operator=(OtherFileSystemFolder&&) = delete;
    ~OtherFileSystemFolder()
    {
        if (!path_.empty()) {
            auto ignored = std::error_code{};
            // The overload with an error code reports a failed cleanup there and not by an
            // exception, which must not leave a destructor.
            fs::remove_all(path_, ignored);
        }
    }

    // Empty when there is no such folder, or it is on the same file system as `other`.
    [[nodiscard]] fs::path apart_from(fs::path const& other) const
    {
        struct stat here
        {};
        struct stat there
        {};
        // st_dev names the device a file lies on, so equal values mean a plain rename would do. A
        // failed stat is treated like a missing second file system.
        if (path_.empty() || ::stat(path_.c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 ||
            here.st_dev == there.st_dev) {
            return {};
        }
        return path_;
    }

private:
    fs::path path_;
};

TEST_F(MoveDownloadFile, MovesAcrossFileSystems)
{
    // Lives until the end of the test, so the folder is removed after a skip or a failure too.
    auto const other = OtherFileSystemFolder{};
    auto const folder = other.apart_from(sandbox.path());
    if (folder.empty()) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    // 3 MiB and 17 bytes, 3145745 in all, so a copy in blocks of a round size ends with a partial
    // one. The record still says 4 bytes, which does not stop the move.
    auto const big = std::string(3 * 1024 * 1024 + 17, 'x');
    write_file(source(), big);

    EXPECT_EQ(move_to(folder / "ISOs"), null_reply());
    EXPECT_FALSE(fs::exists(source()));
    EXPECT_EQ(read_file(folder / "ISOs" / "debian-12.iso"), big);
    EXPECT_EQ(stored().destination, folder / "ISOs");
}

// Moves nothing and reports the error a rename gives between two file systems, so move_file has to
// copy even inside one sandbox.
std::error_code cross_device(fs::path const& /*from*/, fs::path const& /*to*/)
{
    return std::make_error_code(std::errc::cross_device_link);
}

TEST(FileMove, RenameThatCannotCrossFileSystemsFallsBackToCopyAndDelete)
{
    auto const sandbox = Sandbox{};
    write_file(sandbox / "a" / "file.iso", "content");
    fs::create_directory(sandbox / "b");

    EXPECT_TRUE(desktop::move_file(sandbox / "a" / "file.iso", sandbox / "b" / "file.iso", cross_device));
    EXPECT_FALSE(fs::exists(sandbox / "a" / "file.iso"));
    EXPECT_EQ(read_file(sandbox / "b" / "file.iso"), "content");
}

// The target is free when move_file is called and taken by the time the rename function returns,
// first with a real rename and then with a copy.
TEST(FileMove, FileThatAppearsAtTheTargetIsNeverReplaced)
{
    auto const sandbox = Sandbox{};
    write_file(sandbox / "a" / "file.iso", "content");
    fs::create_directory(sandbox / "b");
    auto const target = sandbox / "b" / "file.iso";

    // Another program creates the file between the look and the rename.
    auto const racing_rename = [&target](fs::path const& from, fs::path const& to) {
        write_file(target, "theirs");
        // Runs the real rename after the file has appeared; it has to fail instead of replacing
        // it.
        return desktop::rename_no_replace(from, to);
    };
    auto const raced = desktop::move_file(sandbox / "a" / "file.iso", target, racing_rename);
    ASSERT_FALSE(raced);
    EXPECT_EQ(raced.error().text, "A different file already exists: " + target.string());
    EXPECT_EQ(read_file(target), "theirs");

    // The same across file systems: the copy does not overwrite it either.
    fs::remove(target);
    // Creates the file and then reports a file system boundary, so it is the copy that meets the
    // existing target.
    auto const racing_copy = [&target](fs::path const&, fs::path const&) {
        write_file(target, "theirs");
        return std::make_error_code(std::errc::cross_device_link);
    };
    // The source can be used again because the failed first move left it in place.
    auto const copied = desktop::move_file(sandbox / "a" / "file.iso", target, racing_copy);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().text, "Failed to move file: File exists");
    EXPECT_EQ(read_file(target), "theirs");
    // The source may be deleted only after a complete copy; here the copy failed, so it must still
    // be whole.
    EXPECT_EQ(read_file(sandbox / "a" / "file.iso"), "content");
}

} // namespace
} // namespace corvantile::test
