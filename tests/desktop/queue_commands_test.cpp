/*
 * Exercises the queue commands from the call down to what they leave behind. The first part checks
 * when a schedule next starts, by plain calculation. QueueCommands then runs commands on a real
 * core and compares the replies with the registry, the queue files and the stored downloads.
 * QueueCommandsNet adds a test server with slow resources, so that downloads are still at work
 * while queues are changed, stopped or deleted; its tests read the outcome from events, log lines
 * and stored records.
 */
#include "core/core_parts.hpp"
#include "core/queues/queue_schedule.hpp"
#include "core/storage/download_rows.hpp"
#include "tests/desktop/commands_net_fixture.hpp"
#include "tests/desktop/core_commands_fixture.hpp"
#include "tests/support/wait_for.hpp"
#include "types/queue_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop::host::failure_reply;
using desktop::host::success_reply;
using types::DownloadStatus;

// The default queue is known by the nil id, which is why this text stands for it in the commands
// below.
auto constexpr NilText = std::string_view{"00000000-0000-0000-0000-000000000000"};

// ---- The time until a schedule's next start ------------------------------------------------------------------

struct ScheduleCase
{
    std::string_view what;
    std::vector<types::Weekday> days;
    std::chrono::local_days date; // 2024-04-29 is a Monday
    // Time since midnight, to the nanosecond, so that a case can lie within a second of the start.
    std::chrono::nanoseconds time_of_day;
    // Whole seconds until the start, or nullopt when no start is due at all.
    std::optional<std::int64_t> expected;
};

// Each case has its start at 9:00. From Wednesday 10:00 the next daily start is 23 hours off,
// 82800 seconds; half a second later 82799.5 remain and are cut to 82799. From Wednesday 10:00 to
// Monday 9:00 it is five days less an hour, 432000 - 3600 = 428400.
TEST(QueueSchedule, SecondsUntilTheNextStartLookUpToOneWeekAhead)
{
    using enum types::Weekday;
    using std::chrono::April;
    using std::chrono::May;
    auto const monday = std::chrono::local_days{2024y / April / 29};
    auto const wednesday = std::chrono::local_days{2024y / May / 1};
    auto const every_day = std::vector{Mon, Tue, Wed, Thu, Fri, Sat, Sun};
    // The Monday rows walk across the start time. Half a second before it the answer is 0, exactly
    // at it a full week, 7 * 86400 = 604800, and an hour later 601200. So 0 means "about to
    // start", and the start moment itself already belongs to the past.
    auto const cases = std::vector<ScheduleCase>{
        {"earlier today", every_day, wednesday, 8h, 3600},
        {"passed today, so tomorrow", every_day, wednesday, 10h, 82800},
        {"the fraction of a second is dropped", every_day, wednesday, 10h + 500ms, 82799},
        {"five days on", {Mon}, wednesday, 10h, 428400},
        {"under a second ahead", {Mon}, monday, 8h + 59min + 59s + 500ms, 0},
        {"at the start time: a week on", {Mon}, monday, 9h, 604800},
        {"after the start time: a week on", {Mon}, monday, 10h, 601200},
        {"no days", {}, monday, 8h, std::nullopt},
    };
    for (auto const& sample : cases) {
        auto const schedule = types::Schedule{true, types::TimeOfDay{9, 0, 0, 0}, std::nullopt, sample.days};
        auto const now = runtime::LocalTime{sample.date, sample.time_of_day, 0s};
        EXPECT_EQ(core::seconds_until_start(schedule, now), sample.expected) << sample.what;
    }
}

TEST(QueueSchedule, ASwitchedOffScheduleOrOneWithoutAStartTimeNeverStarts)
{
    // A Wednesday at 8:00, with Wednesday among the days: a schedule that is on and starts at 9:00
    // would give 3600 here. The missing answers therefore come from the switch and from the
    // missing start time, not from the date.
    auto const now = runtime::LocalTime{std::chrono::local_days{2024y / std::chrono::May / 1}, 8h, 0s};
    auto const days = std::vector{types::Weekday::Wed};
    auto const off = types::Schedule{false, types::TimeOfDay{9, 0, 0, 0}, std::nullopt, days};
    auto const stop_only = types::Schedule{true, std::nullopt, types::TimeOfDay{9, 0, 0, 0}, days};
    EXPECT_EQ(core::seconds_until_start(off, now), std::nullopt);
    EXPECT_EQ(core::seconds_until_start(stop_only, now), std::nullopt);
}

// ---- Editing queues on a real core ---------------------------------------------------------------------------

class QueueCommands : public CoreCommandsFixture
{
protected:
    // Creates a queue through the command and returns the parsed reply. EXPECT does not stop a
    // failed call here; the error text goes on to the parser, which throws if it is not JSON.
    nlohmann::json create(nlohmann::json const& args)
    {
        auto const reply = call("create_queue", args);
        EXPECT_TRUE(reply.ok) << reply.text;
        return nlohmann::json::parse(reply.text);
    }

    // Reads the registry the way a client does, through get_queues. Each item must convert back to
    // a Queue, or value() fails the test.
    std::vector<types::Queue> listed()
    {
        auto const reply = call("get_queues", nlohmann::json::object());
        EXPECT_TRUE(reply.ok) << reply.text;
        auto queues = std::vector<types::Queue>{};
        for (auto const& item : nlohmann::json::parse(reply.text)) {
            queues.push_back(types::queue_from_value(item).value());
        }
        return queues;
    }

    // A queue's file is named after its id, not its name, so renaming a queue does not move the
    // file and two queues may share a name.
    [[nodiscard]] fs::path queue_file(std::string const& id) const
    {
        return sandbox / "data" / "queues" / (id + ".json");
    }

    // Reads the queue from disk, past the registry, so that a test can tell whether a change
    // reached the file as well.
    types::Queue from_file(std::string const& id)
    {
        auto in = std::ifstream{queue_file(id)};
        auto text = std::stringstream{};
        text << in.rdbuf();
        return types::queue_from_text(text.str()).value();
    }

    // Writes a queued download straight into storage without asking the core to start it, so no
    // server is needed for its address.
    types::Download store_download(types::Uuid queue_id, std::string const& name)
    {
        auto download = types::new_download("https://files.example.com/" + name, sandbox / "dest", queue_id);
        download.status = DownloadStatus::Queued;
        run(storage::save_download(persistence(), download)).value();
        return download;
    }
};

TEST_F(QueueCommands, AFreshProfileListsTheDefaultQueueAloneWithNoScheduledStart)
{
    auto const queues = listed();
    ASSERT_EQ(queues.size(), 1U);
    EXPECT_EQ(queues[0].id, types::nil_uuid());
    // The default queue has no schedule, but it is still listed, with null for the time.
    EXPECT_EQ(call("get_queue_schedules", nlohmann::json::object()),
              success_reply(R"([{"queueId":")" + std::string{NilText} + R"(","secondsUntilStart":null}])"));
}

TEST_F(QueueCommands, ANewQueueTakesTheDefaultsAndIgnoresTheOptionsNameAndSegmentCount)
{
    // Taken before the call, so that the creation time can be pinned between this moment and a
    // later one.
    auto const before = types::utc_now();
    auto const plain = create({{"name", "Work"}, {"options", nlohmann::json::object()}});
    EXPECT_EQ(plain["name"], "Work");
    EXPECT_EQ(plain["color"], "#49ab84");
    EXPECT_EQ(plain["max_concurrent"], 2);
    EXPECT_EQ(plain["post_action"], "none");
    // Options left unset are present in the reply as null; they are not defaults filled in by the
    // command.
    for (auto const* key : {"icon", "speed_limit", "segment_count", "schedule"}) {
        EXPECT_TRUE(plain[key].is_null()) << key;
    }
    auto const parsed = types::queue_from_value(plain).value();
    EXPECT_GE(parsed.created_at, before);
    EXPECT_LE(parsed.created_at, types::utc_now());

    // The name argument wins over the name inside the options, and segment_count is dropped
    // without an error. A limit of 0 is kept and not replaced by the default of 2.
    auto const optioned =
        create({{"name", "Work"}, {"options", {{"name", "Other"}, {"segment_count", 8}, {"max_concurrent", 0}}}});
    EXPECT_EQ(optioned["name"], "Work");
    EXPECT_EQ(optioned["max_concurrent"], 0) << "taken as given";
    EXPECT_TRUE(optioned["segment_count"].is_null());
    // Two queues may have the same name; the id tells them apart.
    EXPECT_NE(optioned["id"], plain["id"]);

    auto const id = plain["id"].get<std::string>();
    EXPECT_EQ(from_file(id), parsed) << "the file holds what was answered";
    auto const queues = listed();
    // The default queue and the two created here.
    EXPECT_EQ(queues.size(), 3U);
    EXPECT_NE(std::find(queues.begin(), queues.end(), parsed), queues.end());
}

TEST_F(QueueCommands, AnUpdateMergesTheGivenOptionsIntoTheRegistryAndTheFile)
{
    auto const created = create({{"name", "Night"}, {"options", {{"speed_limit", 4096}, {"icon", "moon"}}}});
    auto const id = created["id"].get<std::string>();

    // Only what is named and not null changes. The limit of 4096 survives a null, the icon
    // survives by not being mentioned, and the unknown key is passed over without failing the
    // call.
    auto const reply = call("update_queue", {{"id", id},
                                             {"options",
                                              {{"name", "Late"},
                                               {"speed_limit", nullptr},
                                               {"segment_count", 8},
                                               {"post_action", "notify"},
                                               {"unknown", true}}}});
    ASSERT_TRUE(reply.ok) << reply.text;
    auto const updated = nlohmann::json::parse(reply.text);
    EXPECT_EQ(updated["name"], "Late");
    EXPECT_EQ(updated["speed_limit"], 4096) << "null leaves the limit alone";
    EXPECT_EQ(updated["icon"], "moon");
    EXPECT_TRUE(updated["segment_count"].is_null()) << "never set by these commands";
    EXPECT_EQ(updated["post_action"], "notify");
    EXPECT_EQ(updated["created_at"], created["created_at"]);
    // Compares the whole queue, so a field that reached the reply but not the file would show
    // here.
    EXPECT_EQ(from_file(id), types::queue_from_value(updated).value());
}

TEST_F(QueueCommands, RefusalsNameTheirReason)
{
    // A valid id that no queue has, as opposed to the text further down that is no id at all.
    auto const unknown = types::uuid_to_string(types::new_uuid_v4());
    auto const refused_default = failure_reply("Invalid operation: Cannot delete default queue");
    EXPECT_EQ(call("delete_queue", {{"id", NilText}}), refused_default);
    // The same nil id written without hyphens. The refusal has to rest on the parsed id, since a
    // comparison of texts would let this form through to the deletion of the default queue.
    EXPECT_EQ(call("delete_queue", {{"id", "00000000000000000000000000000000"}}), refused_default);
    // An unknown queue is reported in the words for a missing download, followed by the id. The
    // test pins that text as it stands.
    EXPECT_EQ(call("update_queue", {{"id", unknown}, {"options", nlohmann::json::object()}}),
              failure_reply("Download not found: " + unknown));
    EXPECT_EQ(call("start_queue", {{"id", unknown}}), failure_reply("Download not found: " + unknown));
    // Bad ids must be turned down by each of these commands. Only the start of the text is
    // compared, so the details after "invalid " may change freely.
    for (auto const* command : {"update_queue", "delete_queue", "start_queue", "stop_queue"}) {
        auto const reply = call(command, {{"id", "not-an-id"}, {"options", nlohmann::json::object()}});
        EXPECT_FALSE(reply.ok) << command;
        EXPECT_TRUE(reply.text.starts_with("invalid ")) << command << ": " << reply.text;
    }
    EXPECT_EQ(call("delete_queue", {{"id", unknown}}), null_reply()) << "nothing to delete is no failure";
    EXPECT_EQ(listed().size(), 1U);
}

TEST_F(QueueCommands, DeletingAQueueMovesItsDownloadsToTheDefaultQueueAndRemovesItsFile)
{
    auto const id_text = create({{"name", "Old"}, {"options", nlohmann::json::object()}})["id"].get<std::string>();
    auto const id = types::parse_uuid(id_text).value();
    auto const first = store_download(id, "a.bin");
    auto const second = store_download(id, "b.bin");
    // Already in the default queue, to show that the move leaves the other downloads where they
    // are.
    auto const elsewhere = store_download(types::nil_uuid(), "c.bin");
    // Running, without starting anything: a deleted queue's run ends silently.
    run([](core::Core core, types::Uuid queue) -> boost::asio::awaitable<void> {
        co_await core::CoreParts::of(core).queue_manager->mark_queue_running(queue);
    }(core(), id));
    ASSERT_TRUE(fs::exists(queue_file(id_text)));

    ASSERT_EQ(call("delete_queue", {{"id", id_text}}), null_reply());

    // Read back from storage and not from the copies above, which still hold the old queue id.
    for (auto const& download : {first, second, elsewhere}) {
        auto const stored = run(storage::get_download(persistence(), download.id)).value();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->queue_id, types::nil_uuid()) << download.filename;
    }
    EXPECT_FALSE(fs::exists(queue_file(id_text)));
    EXPECT_EQ(listed().size(), 1U);
    // Deleting the queue must also end its run, or the registry would go on treating an id without
    // a queue as running.
    EXPECT_FALSE(run(core::CoreParts::of(core()).queue_manager->is_queue_running(id)));
    EXPECT_EQ(call("delete_queue", {{"id", id_text}}), null_reply()) << "a second time, without a file";
}

// The registry keeps a created or changed queue whose file cannot be written; the command says why.
TEST_F(QueueCommands, AQueueFileThatCannotBeWrittenFailsTheCommandAndTheRegistryKeepsTheChange)
{
    // Created while the folder is still intact, so the update that follows fails only at writing
    // the file.
    auto const id_text = create({{"name", "Work"}, {"options", nlohmann::json::object()}})["id"].get<std::string>();
    fs::remove(queue_file(id_text));
    fs::create_directory(queue_file(id_text)); // a folder where the file goes: the rename onto it fails

    auto const updated = call("update_queue", {{"id", id_text}, {"options", {{"name", "Changed"}}}});
    // The reply is a failure although the new name is already in the registry, so a failed update
    // must not be read as "nothing changed".
    EXPECT_FALSE(updated.ok);
    EXPECT_TRUE(updated.text.starts_with("IO error: ")) << updated.text;

    fs::remove(queue_file(id_text));
    fs::remove_all(queue_file(id_text).parent_path());
    // With the whole folder replaced by a plain file, no queue file can be created inside it. This
    // makes create_queue fail, where the folder in the file's place made update_queue fail.
    std::ofstream{queue_file(id_text).parent_path()} << "a file where the folder goes";
    auto const created = call("create_queue", {{"name", "Later"}, {"options", nlohmann::json::object()}});
    EXPECT_FALSE(created.ok);
    EXPECT_TRUE(created.text.starts_with("IO error: ")) << created.text;

    auto names = std::vector<std::string>{};
    for (auto const& queue : listed()) {
        names.push_back(queue.name);
    }
    std::ranges::sort(names);
    // Both failed commands left their mark: "Changed" replaced "Work", and "Later" is listed
    // without ever having had a file. Sorting beforehand keeps the check free of the registry's
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"Changed", "Default", "Later"}));
}

// ---- Running queues against the test server ------------------------------------------------------------------

class QueueCommandsNet : public CommandsNetFixture
{
protected:
    // Starts from the default queue's values but takes a fresh id, since the nil id would make it
    // the default queue itself. The queue goes in through the fixture's add_queue and not through
    // the create_queue command.
    types::Queue queue_with(std::uint32_t max_concurrent, std::optional<std::uint64_t> speed_limit = std::nullopt)
    {
        auto queue = types::default_queue(types::utc_now());
        queue.id = types::new_uuid_v4();
        queue.name = "Batch";
        queue.max_concurrent = max_concurrent;
        queue.speed_limit = speed_limit;
        add_queue(queue);
        return queue;
    }

    // A queued download of `path` in `queue`, created `age` before now.
    types::Download queued_download(std::string const& path, types::Uuid queue, std::chrono::seconds age)
    {
        // Subtracting the age sets the creation time, by which an advance picks its candidates: a
        // larger age means an older download, which gets its turn earlier.
        auto const created = types::UtcTime::from_sys(
            std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - age));
        return add_download(path, queue, DownloadStatus::Queued, created);
    }

    // A queued download of a slow resource in `queue`, created `age` before now.
    types::Download slow_download(std::string const& path, types::Uuid queue, std::chrono::seconds age)
    {
        // The slow resource keeps the download at work while the test changes its queue; at full
        // speed it could be finished before the command under test runs.
        server_.serve(path, Resource::bytes(random_bytes(FileBytes, 70)).slow(SlowBytesPerSec));
        return queued_download(path, queue, age);
    }

    static std::string text(types::Uuid const& id) { return types::uuid_to_string(id); }

    // Where in the events so far the first one matching `matches` stands; the count of events when none does.
    template<class Matches>
    std::size_t position(std::vector<types::CoreEvent> const& all, Matches matches)
    {
        // Since "not found" comes back as the number of events, a caller has to check that the
        // position is below the size before it relies on it.
        return static_cast<std::size_t>(std::find_if(all.begin(), all.end(), matches) - all.begin());
    }
};

TEST_F(QueueCommandsNet, RaisingTheLimitOfARunningQueueStartsItsOldestQueuedDownloads)
{
    // A limit of 0 lets the queue run without starting anything, so the three downloads are still
    // waiting when the limit is raised.
    auto const queue = queue_with(0);
    auto const oldest = slow_download("/oldest.bin", queue.id, 30s);
    auto const middle = slow_download("/middle.bin", queue.id, 20s);
    auto const newest = slow_download("/newest.bin", queue.id, 10s);
    ASSERT_EQ(call("start_queue", {{"id", text(queue.id)}}), success_reply("null"));
    ASSERT_FALSE(registered(oldest.id)) << "a limit of 0 starts nothing";

    auto const reply = call("update_queue", {{"id", text(queue.id)}, {"options", {{"max_concurrent", 2}}}});
    ASSERT_TRUE(reply.ok) << reply.text;

    // Two places open up and go by age: the downloads created 30 and 20 seconds ago start, and the
    // one from 10 seconds ago stays queued.
    EXPECT_TRUE(registered(oldest.id));
    EXPECT_TRUE(registered(middle.id));
    EXPECT_FALSE(registered(newest.id));
    // The line gives the starts made by this update and then the number active against the limit;
    // both are 2 because nothing ran before.
    EXPECT_EQ(lines_containing("Auto-started 2 download(s) in queue Batch (2 active, 2 max)"), 1U);
    EXPECT_TRUE(run(core::CoreParts::of(core()).queue_manager->is_queue_running(queue.id)));
}

// A start that fails (a stream whose playlist is gone) takes no place: the next candidate starts instead, and the
// line counts only the starts that succeeded.
TEST_F(QueueCommandsNet, AnUpdateTriesTheNextCandidateInPlaceOfOneThatFailsToStart)
{
    auto const queue = queue_with(0);
    // The oldest of the three, so it is tried first. Its path is never served, which makes the
    // start fail.
    auto const gone = queued_download("/gone/index.m3u8", queue.id, 40s);
    auto const older = slow_download("/older.bin", queue.id, 30s);
    auto const newer = slow_download("/newer.bin", queue.id, 20s);
    ASSERT_EQ(call("start_queue", {{"id", text(queue.id)}}), success_reply("null"));

    auto const reply = call("update_queue", {{"id", text(queue.id)}, {"options", {{"max_concurrent", 2}}}});
    ASSERT_TRUE(reply.ok) << reply.text;

    EXPECT_EQ(lines_containing("Failed to auto-start download " + text(gone.id)), 1U);
    EXPECT_TRUE(registered(older.id));
    EXPECT_TRUE(registered(newer.id));
    // Three candidates are tried for two places: the first fails, the next two start. Counting the
    // failed one would leave only one download at work.
    EXPECT_EQ(lines_containing("Auto-started 2 download(s) in queue Batch (2 active, 2 max)"), 1U);
    // The failed candidate keeps its status, so it remains in the queue and is not marked as
    // failed.
    EXPECT_EQ(stored(gone.id).status, DownloadStatus::Queued);
    EXPECT_TRUE(run(core::CoreParts::of(core()).queue_manager->is_queue_running(queue.id)));
}

// With nothing queued and nothing at work, an update ends the queue's run; the update itself stands.
TEST_F(QueueCommandsNet, AnUpdateOfARunningQueueWithNothingLeftCompletesIt)
{
    auto const queue = queue_with(2);
    ASSERT_EQ(call("start_queue", {{"id", text(queue.id)}}), success_reply("null"));
    // Needed as the starting point: if the empty start had already ended the run, the check after
    // the update would prove nothing.
    ASSERT_TRUE(run(core::CoreParts::of(core()).queue_manager->is_queue_running(queue.id)))
        << "a start that finds nothing keeps running";
    auto const paused = add_download("/paused.bin", queue.id, DownloadStatus::Paused); // no candidate of an advance

    auto const reply = call("update_queue", {{"id", text(queue.id)}, {"options", {{"name", "Renamed"}}}});

    ASSERT_TRUE(reply.ok) << reply.text;
    EXPECT_EQ(nlohmann::json::parse(reply.text)["name"], "Renamed");
    EXPECT_FALSE(run(core::CoreParts::of(core()).queue_manager->is_queue_running(queue.id)));
    EXPECT_EQ(lines_containing("Queue 'Renamed' has no more downloads to process, marking as completed"), 1U);
    EXPECT_EQ(stored(paused.id).status, DownloadStatus::Paused);
    auto const all = events();
    // Counted over all events, so this also shows that the run was announced as completed once and
    // not again.
    EXPECT_EQ(std::count(all.begin(), all.end(), types::CoreEvent{types::event::QueueCompleted{queue.id}}), 1);
}

TEST_F(QueueCommandsNet, RunningDownloadsWithoutTheirOwnLimitFollowTheQueuesNewLimit)
{
    // The queue's limit at the start is far above the 2048 set later, so the change can be told
    // from the old value in the log line.
    auto const queue = queue_with(2, 100'000);
    auto const follower = slow_download("/follower.bin", queue.id, 20s);
    auto own = slow_download("/own.bin", queue.id, 10s);
    own.speed_limit = 500'000;
    // slow_download has already stored the record without a limit, so it is saved again. This must
    // come before resume for the download to start with its own limit.
    run(storage::save_download(core::CoreParts::of(core()).persistence, own)).value();
    // Resumed one by one and not through start_queue, so the downloads run while the queue itself
    // stays stopped.
    resume(follower.id);
    resume(own.id);
    // Waits until data is flowing, so that the new limit meets a transfer that is really under
    // way.
    wait_for_bytes(follower.id, 16 * KiB);

    auto const reply = call("update_queue", {{"id", text(queue.id)}, {"options", {{"speed_limit", 2048}}}});
    ASSERT_TRUE(reply.ok) << reply.text;

    // "None" is the download's own limit and "Some(2048)" the one in force, taken from the queue.
    // The download with a limit of 500'000 must have no such line at all.
    EXPECT_EQ(lines_containing("Updated speed limit for active download " + text(follower.id) +
                               " to None (effective: Some(2048))"),
              1U);
    EXPECT_EQ(lines_containing("Updated speed limit for active download " + text(own.id)), 0U);
    EXPECT_EQ(stored(follower.id).speed_limit, std::nullopt) << "the record keeps no limit of its own";
    EXPECT_EQ(stored(own.id).speed_limit, 500'000U);
    EXPECT_FALSE(run(core::CoreParts::of(core()).queue_manager->is_queue_running(queue.id)))
        << "a stopped queue is not advanced";
}

// Moved to another queue, a running download without a limit of its own takes that queue's limit at once; one with
// its own limit keeps running at it.
TEST_F(QueueCommandsNet, ARunningDownloadMovedToAnotherQueueTakesThatQueuesLimit)
{
    auto const from = queue_with(2, 100'000);
    auto const to = queue_with(2, 2048);
    auto const follower = slow_download("/follower.bin", from.id, 20s);
    auto own = slow_download("/own.bin", from.id, 10s);
    own.speed_limit = 500'000;
    run(storage::save_download(core::CoreParts::of(core()).persistence, own)).value();
    resume(follower.id);
    resume(own.id);
    // Both transfers have to be under way before the move; otherwise a missing line for the second
    // one could simply mean that it was not active yet.
    wait_for_bytes(follower.id, 16 * KiB);
    wait_for_bytes(own.id, 16 * KiB);

    // The same update goes to both downloads, so the only difference that can explain the log
    // lines is whether a download has a limit of its own.
    for (auto const& download : {follower, own}) {
        ASSERT_EQ(call("update_download", {{"id", text(download.id)}, {"updates", {{"queue_id", text(to.id)}}}}),
                  success_reply("null"));
        EXPECT_EQ(stored(download.id).queue_id, to.id);
    }

    EXPECT_EQ(lines_containing("Updated speed limit for active download " + text(follower.id) +
                               " to None (effective: Some(2048))"),
              1U);
    EXPECT_EQ(lines_containing("Updated speed limit for active download " + text(own.id)), 0U);
    // The queue's limit applies to the running transfer only. Written into the record, it would
    // count as the download's own and stop it from following its queue later.
    EXPECT_EQ(stored(follower.id).speed_limit, std::nullopt) << "the record keeps no limit of its own";
    EXPECT_EQ(stored(own.id).speed_limit, 500'000U);
}

// A download of a deleted queue belongs to the default queue: running, it takes that queue's limit at once.
TEST_F(QueueCommandsNet, ARunningDownloadOfADeletedQueueFollowsTheDefaultQueuesLimit)
{
    // Set before the deletion, so the default queue already has a limit when the download arrives
    // there. 4096 differs from the old queue's 100'000, which tells the two apart.
    ASSERT_TRUE(call("update_queue", {{"id", NilText}, {"options", {{"speed_limit", 4096}}}}).ok);
    auto const queue = queue_with(2, 100'000);
    auto const follower = slow_download("/follower.bin", queue.id, 20s);
    resume(follower.id);
    wait_for_bytes(follower.id, 16 * KiB);

    ASSERT_EQ(call("delete_queue", {{"id", text(queue.id)}}), null_reply());

    EXPECT_EQ(lines_containing("Updated speed limit for active download " + text(follower.id) +
                               " to None (effective: Some(4096))"),
              1U);
    // Both the membership and the running transfer have to change: the record names the default
    // queue, while its own limit stays empty.
    EXPECT_EQ(stored(follower.id).queue_id, types::nil_uuid());
    EXPECT_EQ(stored(follower.id).speed_limit, std::nullopt);
}

TEST_F(QueueCommandsNet, StoppingAQueueAnnouncesItFirstThenPausesOnlyWhatIsAtWork)
{
    auto const queue = queue_with(2);
    auto const older = slow_download("/older.bin", queue.id, 40s);
    auto const newer = slow_download("/newer.bin", queue.id, 30s);
    ASSERT_EQ(call("start_queue", {{"id", text(queue.id)}}), success_reply("null"));
    // Both downloads must be transferring before the stop, because these are the ones it has to
    // pause.
    wait_for_bytes(older.id, 16 * KiB);
    wait_for_bytes(newer.id, 16 * KiB);
    // Added after the start, when both places are taken, so it stays queued and never gets to
    // work.
    auto const waiting = slow_download("/waiting.bin", queue.id, 20s);
    auto const paused = add_download("/paused.bin", queue.id, DownloadStatus::Paused);
    // Remembers how many events there are so far, so that those from the setup are left out of the
    // order check.
    auto const before = events().size();

    ASSERT_EQ(call("stop_queue", {{"id", text(queue.id)}}), success_reply("null"));

    auto const all = events();
    auto const after = std::vector<types::CoreEvent>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    auto const completed = position(after, [&](types::CoreEvent const& event) {
        return event == types::CoreEvent{types::event::QueueCompleted{queue.id}};
    });
    // Looks for the first pause of either download, whichever comes sooner.
    auto const first_pause = position(after, [](types::CoreEvent const& event) {
        auto const* changed = std::get_if<types::event::DownloadStatusChanged>(&event);
        return changed != nullptr && changed->status == DownloadStatus::Paused;
    });
    // Without this check, a missing announcement would only be seen as a position at the end of
    // the list.
    EXPECT_LT(completed, after.size());
    EXPECT_LT(completed, first_pause) << "the stop is announced before any pause";
    EXPECT_FALSE(run(core::CoreParts::of(core()).queue_manager->is_queue_running(queue.id)));
    EXPECT_TRUE(wait_for_status(older.id, DownloadStatus::Paused));
    EXPECT_TRUE(wait_for_status(newer.id, DownloadStatus::Paused));
    // The status can say Paused before the transfer has wound down, so the test waits for the end
    // of each one too.
    wait_until_ended(older.id);
    wait_until_ended(newer.id);
    // Stopping leaves the waiting download queued, ready for a later start, and does not touch the
    // one that was paused by hand.
    EXPECT_EQ(stored(waiting.id).status, DownloadStatus::Queued);
    EXPECT_EQ(stored(paused.id).status, DownloadStatus::Paused);
}

// Each cancel of the clear frees the queue's one place: no advance may fill it with a download being cleared.
TEST_F(QueueCommandsNet, ClearingAllInsideARunningQueueStartsNothingAndBringsNothingBack)
{
    // With one place, each cancelled download leaves exactly the gap that an advance would want to
    // fill with the next one.
    auto const queue = queue_with(1);
    auto const downloads =
        std::vector{slow_download("/first.bin", queue.id, 30s), slow_download("/second.bin", queue.id, 20s),
                    slow_download("/third.bin", queue.id, 10s)};
    // Starts the core's background tasks, among them the listener that reacts to ended downloads.
    // Without it no advance would follow the cancels, and the test would pass without testing
    // anything.
    core().start_tasks();
    ASSERT_EQ(call("start_queue", {{"id", text(queue.id)}}), success_reply("null"));
    // The clear has to meet a download that has really begun, so the test waits until third.bin
    // has received data.
    wait_for_bytes(downloads.back().id, 16 * KiB);

    ASSERT_EQ(call("clear_all_downloads", nlohmann::json::object()), success_reply("null"));

    // The listener takes events in order: once it has looked at this cancel, every advance the clear's cancels
    // brought has run.
    auto const marker = add_download("/marker.bin");
    // An extra download outside the clear, cancelled last so that its log line marks the end of
    // the listener's backlog.
    ASSERT_EQ(call("cancel_download", {{"id", text(marker.id)}}), success_reply("null"));
    ASSERT_TRUE(wait_for(
        [&] { return lines_containing("Download " + text(marker.id) + " finished with status Cancelled") == 1; }, 30s));
    for (auto const& download : downloads) {
        SCOPED_TRACE(download.filename);
        // Both checks are needed: a late advance could have started a transfer again, or saved a
        // record back after it was deleted.
        EXPECT_FALSE(run(core::CoreParts::of(core()).manager->is_running(download.id)));
        EXPECT_EQ(run(storage::get_download(core::CoreParts::of(core()).persistence, download.id)).value(),
                  std::nullopt);
    }
}

TEST_F(QueueCommandsNet, StoppingAnUnknownQueueStillAnnouncesItsEnd)
{
    // An id that no queue has. stop_queue does not look it up as start_queue does, so it succeeds
    // and announces the end under that id.
    auto const unknown = types::new_uuid_v4();
    ASSERT_EQ(call("stop_queue", {{"id", text(unknown)}}), success_reply("null"));
    auto const all = events();
    EXPECT_NE(std::find(all.begin(), all.end(), types::CoreEvent{types::event::QueueCompleted{unknown}}), all.end());
    // The announced end must not come from a start made on the way, so no QueueStarted event of
    // any queue may be among the events.
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](types::CoreEvent const& event) {
                                return std::holds_alternative<types::event::QueueStarted>(event);
                            }),
              0);
}

} // namespace
} // namespace corvantile::test
