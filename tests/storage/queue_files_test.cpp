/*
 * Checks that queues are kept as one JSON file each, and that loading, saving and deleting cope
 * with foreign entries and failed writes. The fixture owns a sandbox, an io_context and a blocking
 * pool, creates the storage handle from them, and wraps each coroutine in a call that returns its
 * result. Tests also go behind that handle, putting files straight into the queues folder and
 * comparing names and bytes afterwards. Interrupted and failed saves are judged by the old file
 * staying whole.
 */
#include "core/storage/queue_files.hpp"

#include "core/runtime/blocking_pool.hpp"
#include "types/queue_json.hpp"

#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using types::Queue;

types::UtcTime time_of(char const* text)
{
    // Callers must pass a valid time, because the result is dereferenced without a check here.
    return *types::parse_utc_time(text);
}

// These values have to match night-queue.json byte for byte once written, so a change here needs
// the same change there. The accented name and the quotes and backslashes in the command exercise
// text encoding and escaping.
Queue night_queue()
{
    auto queue = Queue{};
    queue.id = *types::parse_uuid("0f8fad5b-d9cb-469f-a165-70867728950e");
    queue.name = "Nuit étoilée";
    queue.color = "#123456";
    queue.icon = "moon";
    queue.max_concurrent = 2;
    queue.speed_limit = 1'048'576;
    queue.segment_count = 8;
    queue.schedule = types::Schedule{
        true, types::parse_time_of_day("23:00").value(), std::nullopt, {types::Weekday::Mon, types::Weekday::Fri}};
    queue.post_action = types::PostAction::run_command(R"("C:\tools\backup.bat" --quiet)");
    queue.created_at = time_of("2025-01-01T00:00:00Z");
    return queue;
}

// A valid queue whose name tells which file it came from.
Queue named_queue(std::string name)
{
    auto queue = types::default_queue(time_of("2025-02-01T10:00:00Z"));
    // Default queues share the all-zero id, and the file is named after the id, so without a new
    // one two named queues would overwrite each other.
    queue.id = types::new_uuid_v4();
    queue.name = std::move(name);
    return queue;
}

std::string read_bytes(fs::path const& path)
{
    // A file that cannot be opened reads as empty, so a missing golden file shows up as a failed
    // comparison.
    auto in = std::ifstream{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

void write_bytes(fs::path const& path, std::string const& bytes)
{
    auto out = std::ofstream{path, std::ios::binary};
    out << bytes;
}

// Lists direct entries only, folders included. A set is used because the order of a directory
// listing is unspecified.
std::set<std::string> names_in(fs::path const& folder)
{
    auto names = std::set<std::string>{};
    for (auto const& entry : fs::directory_iterator{folder}) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class QueueFiles : public ::testing::Test
{
protected:
    QueueFiles()
        : files_{create_files()}
    {}

    // co_spawn needs a default-constructible result, which a QueueFiles is not.
    types::Result<storage::QueueFiles> create_in(fs::path data_dir)
    {
        // The closure is a temporary that dies at the end of this statement, and the coroutine
        // reaches `data_dir` through it. That holds because run_async returns the finished result
        // within the statement.
        return *run_async(io_, [&]() -> asio::awaitable<std::optional<types::Result<storage::QueueFiles>>> {
            co_return co_await storage::QueueFiles::create(pool_, data_dir);
        }());
    }

    storage::QueueFiles create_files()
    {
        auto created = create_in(sandbox_ / "data");
        if (!created) {
            // The constructor needs a value for files_, and ASSERT macros cannot be used in a
            // function that returns one, so a failure leaves by exception.
            throw std::runtime_error(types::to_string(created.error()));
        }
        return *created;
    }

    types::Result<std::vector<Queue>> load() { return run_async(io_, storage::load_queue_files(files_)); }
    types::Result<void> save(Queue const& queue) { return run_async(io_, storage::save_queue_file(files_, queue)); }
    types::Result<void> remove(types::Uuid const& id) { return run_async(io_, storage::delete_queue_file(files_, id)); }

    std::vector<std::string> loaded_names()
    {
        auto const queues = load();
        // A failed load is recorded here and then yields an empty list, so callers may compare the
        // names without checking for an error first.
        EXPECT_TRUE(queues.has_value());
        auto names = std::vector<std::string>{};
        if (queues) {
            for (auto const& queue : *queues) {
                names.push_back(queue.name);
            }
        }
        // The load order is not relied on, so expected lists must be sorted as well.
        std::sort(names.begin(), names.end());
        return names;
    }

    Sandbox sandbox_;
    asio::io_context io_;
    runtime::BlockingPool pool_{2};
    // Must stay the last member: members are initialised in declaration order, and create_files()
    // already uses the sandbox, the io_context and the pool.
    storage::QueueFiles files_;
};

struct GoldenCase
{
    Queue queue;
    char const* golden;
    char const* file_name;
};

TEST_F(QueueFiles, SavedBytesEqualTheGoldenFilesAndLoadBack)
{
    auto const cases = std::vector<GoldenCase>{
        {night_queue(), "night-queue.json", "0f8fad5b-d9cb-469f-a165-70867728950e.json"},
        {types::default_queue(time_of("2025-03-04T05:06:07.25Z")), "default-queue.json",
         "00000000-0000-0000-0000-000000000000.json"},
    };
    for (auto const& [queue, golden, file_name] : cases) {
        ASSERT_TRUE(save(queue).has_value()) << golden;
        EXPECT_EQ(read_bytes(files_.queues_dir() / file_name), read_bytes(fs::path{CV_STORAGE_GOLDEN_DIR} / golden))
            << golden;
    }
    auto const loaded = load();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 2U);
    for (auto const& [queue, golden, file_name] : cases) {
        // Compares whole queues, so a field that is written but not read back fails here even when
        // the bytes match the golden file.
        EXPECT_NE(std::find(loaded->begin(), loaded->end(), queue), loaded->end()) << golden;
    }
    // The exact set of names also proves that the saves left no temporary file behind.
    EXPECT_EQ(names_in(files_.queues_dir()), (std::set<std::string>{"0f8fad5b-d9cb-469f-a165-70867728950e.json",
                                                                    "00000000-0000-0000-0000-000000000000.json"}));
}

// For an entry that is read, `name` must equal the name of the queue inside, because the expected
// list is built from entry names and compared with queue names.
struct EntryCase
{
    std::string name;
    std::string content; // for a file; a folder when `folder` is set
    bool read;
    bool folder = false;
};

TEST_F(QueueFiles, OnlyFilesNamedWithTheJsonExtensionThatHoldAQueueAreRead)
{
    // Entries to be rejected for their file name still hold a valid queue, so the name alone can
    // be the reason they are passed over.
    auto const queue_text = [](std::string const& name) { return types::queue_to_file_text(named_queue(name)); };
    // The writer never produces ill-formed UTF-8, so the byte goes in afterwards.
    auto const latin1_queue_text = [&] {
        auto text = queue_text("cafe");
        // In UTF-8 the byte E9 must be followed by two continuation bytes, and none follow here,
        // so the text is ill-formed although its length is unchanged.
        text.replace(text.find("cafe"), 4, "caf\xE9");
        return text;
    };
    // The extension is matched by case and needs something before it: std::filesystem takes
    // ".json" as a name without an extension. The last two rows are well-formed JSON that still
    // holds no queue, one without created_at, the other with "run_command" as a bare word.
    auto const cases = std::vector<EntryCase>{
        {"plain.json", queue_text("plain.json"), true},
        {"a.b.json", queue_text("a.b.json"), true},
        {"other.json", queue_text("other.json"), true},
        {"a.JSON", queue_text("a.JSON"), false},
        {".json", queue_text(".json"), false},
        {"a.json.bak", queue_text("a.json.bak"), false},
        {"notes.txt", queue_text("notes.txt"), false},
        {"json", queue_text("json"), false},
        {".x.json.4f2a9c81d0e7.tmp", queue_text("leftover"), false},
        {"x.json", "", false, true},
        {"invalid.json", "{\"id\": ", false},
        {"bom.json", "\xEF\xBB\xBF" + queue_text("bom.json"), false},
        {"latin1.json", latin1_queue_text(), false},
        {"no-created-at.json",
         R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"n","color":"c",)"
         R"("max_concurrent":1,"post_action":"none"})",
         false},
        {"run-command-word.json",
         R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"n","color":"c","max_concurrent":1,)"
         R"("post_action":"run_command","created_at":"2025-01-01T00:00:00Z"})",
         false},
    };
    auto expected = std::vector<std::string>{};
    for (auto const& entry : cases) {
        if (entry.folder) {
            fs::create_directory(files_.queues_dir() / entry.name);
        } else {
            write_bytes(files_.queues_dir() / entry.name, entry.content);
        }
        if (entry.read) {
            expected.push_back(entry.name);
        }
    }
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(loaded_names(), expected);
    EXPECT_EQ(names_in(files_.queues_dir()).size(), cases.size()) << "passed-over entries stay on disk";
}

TEST_F(QueueFiles, MissingFolderLoadsNothingAndAnUnlistableOneFails)
{
    fs::remove_all(files_.queues_dir());
    auto const missing = load();
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->empty());

    // The path now exists but cannot be listed, which must not be mistaken for the missing folder
    // above.
    write_bytes(files_.queues_dir(), "not a folder");
    auto const unlistable = load();
    ASSERT_TRUE(unlistable.has_error());
    EXPECT_TRUE(unlistable.error().is<types::CoreError::Io>()) << types::to_string(unlistable.error());
}

TEST_F(QueueFiles, CreateMakesEveryMissingFolderAndFailsOnAFile)
{
    // The fixture's constructor made both levels before the test body began.
    EXPECT_TRUE(fs::is_directory(sandbox_ / "data" / "queues"));
    auto const again = create_in(sandbox_ / "data");
    EXPECT_TRUE(again.has_value());

    write_bytes(sandbox_ / "file", "");
    auto const under_file = create_in(sandbox_ / "file" / "data");
    ASSERT_TRUE(under_file.has_error());
    EXPECT_TRUE(under_file.error().is<types::CoreError::Io>());
}

// A save that never reached its rename (the process died after writing the temporary file) leaves the old file
// in place, and the leftover is not read as a queue.
TEST_F(QueueFiles, SaveInterruptedBeforeTheRenameKeepsTheOldFile)
{
    auto old_queue = named_queue("old");
    ASSERT_TRUE(save(old_queue).has_value());
    auto const path = files_.queue_file_path(old_queue.id);
    auto const old_bytes = read_bytes(path);

    // The copy keeps the id, so both versions belong to the same file.
    auto new_queue = old_queue;
    new_queue.name = "new";
    // The name has the form of the ".x.json.4f2a9c81d0e7.tmp" entry above: its extension is
    // ".tmp", so loading passes it over.
    auto const leftover = files_.queues_dir() / ("." + path.filename().string() + ".0123456789ab.tmp");
    auto const new_text = types::queue_to_file_text(new_queue);
    write_bytes(leftover, new_text.substr(0, new_text.size() / 2));

    EXPECT_EQ(read_bytes(path), old_bytes);
    EXPECT_EQ(loaded_names(), std::vector<std::string>{"old"});
}

// Lowers the largest file size this process may write, so that writes past it fail with EFBIG.
class FileSizeLimit
{
public:
    // The limit covers the whole process, pool threads included, so it also reaches a write made
    // on the blocking pool.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignoring it
        // first makes the write return EFBIG instead.
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        auto limited = saved_;
        // Only the soft limit is lowered; with the hard limit unchanged, the destructor may raise
        // it again without special rights.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(FileSizeLimit const&) = delete;
    FileSizeLimit& operator=(FileSizeLimit const&) = delete;
    FileSizeLimit(FileSizeLimit&&) = delete;
    FileSizeLimit& operator=(FileSizeLimit&&) = delete;
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // Restored after the limit, so that no write can meet the low limit while the signal is
        // deadly again.
        std::signal(SIGXFSZ, previous_signal_);
    }

private:
    rlimit saved_{};
    void (*previous_signal_)(int) = SIG_DFL;
};

TEST_F(QueueFiles, FailedSavesKeepTheOldFileWholeAndLeaveNoTemporaryFile)
{
    auto old_queue = named_queue("old");
    ASSERT_TRUE(save(old_queue).has_value());
    auto const path = files_.queue_file_path(old_queue.id);
    auto const old_bytes = read_bytes(path);

    auto bigger = old_queue;
    // The new name is 4093 characters longer than "old", far more than the 100 spare bytes. If the
    // old file had 300 bytes, the limit would be 400: writing starts and then fails part way.
    bigger.name = std::string(4096, 'n');
    {
        // The write stops part way, as on a full disk.
        auto const limit = FileSizeLimit{old_bytes.size() + 100};
        auto const saved = save(bigger);
        ASSERT_TRUE(saved.has_error());
        EXPECT_TRUE(saved.error().is<types::CoreError::Io>()) << types::to_string(saved.error());
    }
    EXPECT_EQ(read_bytes(path), old_bytes);
    // The old file is the sole entry, so the partly written temporary file was removed.
    EXPECT_EQ(names_in(files_.queues_dir()), std::set<std::string>{path.filename().string()});
    EXPECT_EQ(loaded_names(), std::vector<std::string>{"old"});

    fs::remove_all(files_.queues_dir());
    auto const folder_gone = save(old_queue);
    ASSERT_TRUE(folder_gone.has_error());
    EXPECT_TRUE(folder_gone.error().is<types::CoreError::Io>());
    EXPECT_FALSE(fs::exists(files_.queues_dir())) << "a save does not create the folder";
}

TEST_F(QueueFiles, DeleteRemovesOnlyTheFileNamedAfterTheId)
{
    auto queue = named_queue("x");
    ASSERT_TRUE(save(queue).has_value());
    // This file holds the same id inside, so a delete that went by content instead of file name
    // would take it too.
    write_bytes(files_.queues_dir() / "other.json", types::queue_to_file_text(queue));

    EXPECT_TRUE(remove(queue.id).has_value());
    EXPECT_EQ(names_in(files_.queues_dir()), std::set<std::string>{"other.json"});
    EXPECT_TRUE(remove(queue.id).has_value()) << "deleting a file that is not there succeeds";

    auto const folder = files_.queue_file_path(queue.id);
    // A folder with something in it takes the file's place; it must neither be deleted with its
    // content nor pass for a file that is already gone.
    fs::create_directories(folder / "inside");
    auto const not_a_file = remove(queue.id);
    ASSERT_TRUE(not_a_file.has_error());
    EXPECT_TRUE(not_a_file.error().is<types::CoreError::Io>());
}

} // namespace
} // namespace corvantile::test
