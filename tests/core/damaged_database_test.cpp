/*
 * Checks what becomes of downloads.db when its content is broken: the core moves it aside and
 * starts with an empty one, while a sound database, a locked one and a folder held by another core
 * are left as they are. The fixture fills a data folder through a real core and lets that core go;
 * the tests then overwrite or cut the file on disk. Two tests go through a second start of the
 * core, the other two call the storage functions for the check and the move directly. Where a test
 * compares file contents around a start, it reads them after the damage and before that start.
 */
#include "tests/core/core_fixture.hpp"

#include "core/core_parts.hpp"
#include "core/storage/damaged_database.hpp"
#include "core/storage/data_folder_lock.hpp"
#include "core/storage/database.hpp"
#include "core/storage/download_rows.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace corvantile::test {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, not as an error, so a missing copy shows
// up only through the comparison with the expected content.
std::string read_bytes(fs::path const& file)
{
    std::ifstream stream{file, std::ios::binary};
    return std::string{std::istreambuf_iterator<char>{stream}, {}};
}

void write_bytes(fs::path const& file, std::string const& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement; the
    // core or SQLite can open the file right after the call.
    std::ofstream{file, std::ios::binary | std::ios::trunc} << bytes;
}

// The seed is fixed, so each run damages the database with the same bytes and a failure can be
// repeated.
std::string random_bytes(std::size_t count)
{
    auto engine = std::mt19937{57};
    auto bytes = std::string(count, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(engine() & 0xff);
    }
    return bytes;
}

// Finds the mark anywhere in the name, so a journal file moved aside with the database would be
// counted as well. The order of a directory iterator is unspecified, which does no harm as long as
// callers expect one entry or none.
std::vector<fs::path> damaged_copies(fs::path const& folder)
{
    auto found = std::vector<fs::path>{};
    for (auto const& entry : fs::directory_iterator{folder}) {
        if (entry.path().filename().string().find(storage::DamagedDatabaseMark) != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

class DamagedDatabaseTest : public CoreFixture
{
protected:
    // The sound case expects exactly this many downloads back after the second start.
    auto constexpr static StoredDownloads = 200;

    // A data folder with downloads and a queue of its own, its core gone again.
    void fill_data_folder()
    {
        auto core = init();
        // A failed ASSERT returns from this helper only; the calling test goes on with whatever
        // the folder holds by then.
        ASSERT_TRUE(core) << types::to_string(core.error());
        auto const& persistence = core::CoreParts::of(*core).persistence;
        for (auto i = 0; i < StoredDownloads; ++i) {
            auto download =
                types::new_download("https://example.com/file-" + std::to_string(i) + ".zip", "/tmp", types::Uuid{});
            download.status = types::DownloadStatus::Paused;
            ASSERT_TRUE(run(storage::save_download(persistence, download)));
        }
        auto options = types::QueueOptions{};
        options.name = "Nightly";
        ASSERT_TRUE(run(core->create_queue("Nightly", options)));
    }

    // Built from data_dir on each call, so it follows a test that points data_dir at another
    // folder.
    fs::path database() const { return data_dir / "downloads.db"; }
};

// One way to treat the file before the second start; `damaged` chooses which set of expectations
// applies.
struct DamageCase
{
    std::string name;
    std::function<void(fs::path const&)> damage;
    bool damaged;
};

TEST_F(DamagedDatabaseTest, ADamagedDatabaseIsKeptAsideAndTheCoreStartsEmptyWhileASoundOneStaysAsItIs)
{
    auto const cases = std::vector<DamageCase>{
        {"random bytes", [](fs::path const& file) { write_bytes(file, random_bytes(8 * 1024)); }, true},
        {"a truncated database", [](fs::path const& file) { fs::resize_file(file, fs::file_size(file) / 2); }, true},
        {"a sound database", [](fs::path const& /*file*/) {}, false},
    };
    for (auto const& [name, damage, damaged] : cases) {
        SCOPED_TRACE(name);
        // The case's name doubles as its folder, so no case sees the copies of an earlier one. It
        // must be set before the folder is filled, as database() is derived from it.
        data_dir = sandbox / name;
        fill_data_folder();
        damage(database());
        // Read after the damage and before the second start, because the core replaces a damaged
        // file under this very path.
        auto const bytes = read_bytes(database());

        auto core = init();
        ASSERT_TRUE(core) << types::to_string(core.error());
        auto const downloads = run(core->get_downloads());
        ASSERT_TRUE(downloads) << types::to_string(downloads.error());
        auto const queues = run(core->list_queues());
        // The queue was created by the first core and must be found in the damaged cases too,
        // which shows that queues do not live in downloads.db.
        EXPECT_TRUE(std::ranges::any_of(queues, [](types::Queue const& queue) { return queue.name == "Nightly"; }))
            << "the queue files stay";
        auto const kept = core->damaged_database_kept_as();
        if (!damaged) {
            EXPECT_FALSE(kept);
            EXPECT_EQ(downloads->size(), std::size_t{StoredDownloads});
            EXPECT_TRUE(damaged_copies(data_dir).empty());
            continue;
        }
        ASSERT_TRUE(kept);
        // Comparing the whole list also proves that exactly one file was set aside and that it is
        // the one the core reports.
        EXPECT_EQ(damaged_copies(data_dir), std::vector<fs::path>{*kept});
        EXPECT_EQ(kept->parent_path(), data_dir);
        EXPECT_TRUE(kept->filename().string().starts_with("downloads.db.damaged-")) << *kept;
        EXPECT_EQ(read_bytes(*kept), bytes) << "kept as it was found";
        EXPECT_TRUE(downloads->empty());
        EXPECT_TRUE(run(storage::save_download(core::CoreParts::of(*core).persistence,
                                               types::new_download("https://example.com/new.zip", "/tmp", {}))))
            << "the new database takes writes";
    }
}

TEST_F(DamagedDatabaseTest, AFolderInUseByAnotherCoreIsNotTakenForDamage)
{
    fill_data_folder();
    // The file is damaged on purpose: a core that looked at the database before the folder's lock
    // would move it aside, and the checks at the end would notice.
    write_bytes(database(), random_bytes(8 * 1024));
    auto const bytes = read_bytes(database());
    // Held until the test ends, so the start below meets a folder that is taken.
    auto const other = storage::DataFolderLock::acquire(data_dir);
    ASSERT_TRUE(other);

    auto const core = init();
    ASSERT_FALSE(core);
    EXPECT_NE(types::to_string(core.error()).find("in use by another"), std::string::npos)
        << types::to_string(core.error());
    EXPECT_EQ(read_bytes(database()), bytes);
    EXPECT_TRUE(damaged_copies(data_dir).empty());
}

// The check has three outcomes: Sound and Damaged are values, while a database that cannot be
// examined, such as a locked one, is an error. Only Damaged may lead to the file being moved.
TEST_F(DamagedDatabaseTest, OnlyWhatSqliteCallsDamagedIsDamagedAndALockedDatabaseIsNot)
{
    fill_data_folder();
    auto const timeout = std::chrono::milliseconds{100};
    auto const sound = storage::check_database_file(database(), timeout);
    ASSERT_TRUE(sound) << types::to_string(sound.error());
    EXPECT_EQ(*sound, storage::DatabaseCheck::Sound);

    {
        // The inner scope ends the transaction and then the connection, in reverse order of
        // declaration, before the file is overwritten below.
        auto holder = storage::Connection::open(storage::ConnectionSettings{database()});
        ASSERT_TRUE(holder);
        auto exclusive = storage::Transaction::begin(**holder, "BEGIN EXCLUSIVE");
        ASSERT_TRUE(exclusive);
        auto const locked = storage::check_database_file(database(), timeout);
        ASSERT_FALSE(locked) << "a locked database is no damage";
        EXPECT_NE(types::to_string(locked.error()).find("locked"), std::string::npos)
            << types::to_string(locked.error());
    }

    write_bytes(database(), random_bytes(8 * 1024));
    auto const damaged = storage::check_database_file(database(), timeout);
    ASSERT_TRUE(damaged) << types::to_string(damaged.error());
    EXPECT_EQ(*damaged, storage::DatabaseCheck::Damaged);
}

TEST_F(DamagedDatabaseTest, TheDatabaseGoesAsideWithItsJournalFilesUnderOneFreeName)
{
    fs::create_directories(data_dir);
    // The time is passed in, so the name can be foretold: 12:55 gives the ending T125500Z.
    auto const now = types::UtcTime::from_parts(std::chrono::sys_days{std::chrono::December / 17 / 2026} +
                                                    std::chrono::hours{12} + std::chrono::minutes{55},
                                                0);
    auto const suffixes = std::vector<std::string>{"", "-journal", "-wal", "-shm"};
    // Each file holds the text plus its own suffix, for example "first-wal", so a file moved under
    // the wrong name would be found out.
    auto const fill = [&](std::string const& text) {
        for (auto const& suffix : suffixes) {
            write_bytes(data_dir / ("downloads.db" + suffix), text + suffix);
        }
    };
    fill("first");
    auto const first = storage::set_damaged_database_aside(data_dir, now);
    ASSERT_TRUE(first) << types::to_string(first.error());
    EXPECT_EQ(*first, data_dir / "downloads.db.damaged-20261217T125500Z");

    fill("second");
    fs::remove(data_dir / "downloads.db-wal"); // a journal file that is not there is no failure
    // The same time gives the same name, which the first set already holds, so the whole second
    // set gets "-2". The number goes before the journal suffixes, which keeps each journal beside
    // its database.
    auto const second = storage::set_damaged_database_aside(data_dir, now);
    ASSERT_TRUE(second) << types::to_string(second.error());
    EXPECT_EQ(*second, data_dir / "downloads.db.damaged-20261217T125500Z-2");

    for (auto const& suffix : suffixes) {
        EXPECT_FALSE(fs::exists(data_dir / ("downloads.db" + suffix))) << suffix;
        EXPECT_EQ(read_bytes(first->string() + suffix), "first" + suffix);
        if (suffix != "-wal") {
            EXPECT_EQ(read_bytes(second->string() + suffix), "second" + suffix);
        }
    }
    EXPECT_FALSE(fs::exists(second->string() + "-wal"));
}

} // namespace

} // namespace corvantile::test
