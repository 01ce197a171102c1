/*
 * Holds the commands document to the program: its text is parsed, its command examples are run
 * against a started shell, and its event examples are compared with messages captured from the
 * forwarder and the program's own writers. check_commands and check_events return lists of
 * problems, which are joined into one text that is empty when document and program agree. The
 * drift tests edit a copy of the text, or swap a command's body, and expect a certain problem,
 * which proves that the checks notice such differences.
 */
#include "tests/desktop/commands_doc.hpp"

#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/event_forward.hpp"
#include "apps/desktop/shell_start.hpp"
#include "core/core_parts.hpp"
#include "core/runtime/time_zone.hpp"
#include "tests/desktop/dispatcher_fixture.hpp"
#include "tests/desktop/program_event_samples.hpp"
#include "tests/desktop/shell_fixture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/run_async.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace corvantile::test {
namespace {

namespace event = types::event;

std::string read_doc()
{
    return read_text_file(CV_COMMANDS_DOC);
}

types::Uuid id(std::string_view text)
{
    return types::parse_uuid(text).value();
}

// With `running` false the record is queued and has no final address, size or segments set here;
// with true it is the same record part way through. Both carry the same id, so the added and
// updated events speak of one download.
types::Download sample_download(bool running)
{
    auto download = types::Download{};
    download.id = id("7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45");
    download.url = "https://files.example.com/iso/debian-12.iso";
    download.filename = "debian-12.iso";
    download.destination = "/home/ana/Downloads";
    download.status = types::DownloadStatus::Queued;
    download.created_at = types::parse_utc_time("2024-05-01T09:30:00Z").value();
    if (running) {
        download.final_url = "https://mirror.example.net/debian-12.iso";
        download.size = 4194304;
        download.downloaded = 1048576;
        download.status = types::DownloadStatus::Downloading;
        // The segments' ends are inclusive: 0 to 2097151 and 2097152 to 4194303 together cover the
        // size of 4194304 bytes. The first segment's 1048576 equals the download's total, so the
        // numbers agree with each other.
        download.segments = {types::Segment{0, 0, 2097151, 1048576, false},
                             types::Segment{1, 2097152, 4194303, 0, false}};
    }
    return download;
}

// The events the document shows: one of each kind of the core's through the real forwarder, and the program's own
// in each of their forms.
std::map<std::string, std::vector<std::string>> sent_samples()
{
    // The same id as in sample_download, so that the events about a download all name one record.
    auto const download_id = id("7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45");
    auto const samples = std::vector<types::CoreEvent>{
        event::DownloadProgress{download_id, 1048576, 4194304, 524288, 6},
        event::SegmentProgress{download_id, 1, 65536},
        event::DownloadStatusChanged{download_id, types::DownloadStatus::Failed, "Network error: connection reset"},
        event::DownloadAdded{sample_download(false)},
        event::DownloadUpdated{sample_download(true)},
        event::DownloadRemoved{download_id},
        event::QueueStarted{types::nil_uuid()},
        event::QueueCompleted{id("3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30")},
        event::CredentialRequired{download_id, "files.example.com", "https://files.example.com/private/report.pdf",
                                  401},
        event::Error{"Database error: disk I/O error", "scheduler"},
    };
    auto io = boost::asio::io_context{};
    auto parts = std::make_shared<core::CoreParts>();
    // The event channel is the only part set here, as subscribing and sending need nothing else of
    // the core.
    parts->event_tx = runtime::Broadcast<types::CoreEvent>{types::CoreEventChannelCapacity};
    auto core = core::Core{std::move(parts)};
    // The sender is taken from the core before the core is moved into the slot, and the
    // subscription before the first send, so the receiver is there for every sample.
    auto tx = core::CoreParts::of(core).event_tx;
    auto slot = std::make_shared<desktop::CoreSlot>(std::move(core));
    auto receiver = run_async(io, desktop::subscribe_core_events(*slot));
    for (auto const& sample : samples) {
        tx.send(sample);
    }
    // Both the slot with its core and the local sender are let go, so that the channel can close
    // once the samples are read. The forwarder reads until its receiver ends, and run_async waits
    // for the forwarder; a sender still held here would leave it waiting for more.
    slot.reset();
    tx = runtime::Broadcast<types::CoreEvent>{};
    auto const host = std::make_shared<FakeHost>();
    run_async(io, desktop::forward_core_events(host, std::move(*receiver)));
    // Messages are grouped by event name in the order they were emitted. An event with several
    // forms gets several messages under one name, and check_events wants an example for each.
    auto sent = std::map<std::string, std::vector<std::string>>{};
    for (auto const& emitted : host->events()) {
        sent[emitted.name].push_back(emitted.payload);
    }
    // The program's own events do not pass through the forwarder, so their samples are added as
    // they are.
    for (auto const& sample : program_event_samples()) {
        sent[sample.event].push_back(sample.payload);
    }
    return sent;
}

// Examples run in document order on one fresh core in a sandbox, with the clock fixed at the time the
// examples show; an example may rely on what an earlier one did.
class CommandsDoc : public ShellFixture
{
protected:
    ManualClock clock{ManualClock::UtcTime{std::chrono::seconds(1'714'555'800)}}; // 2024-05-01T09:30:00Z
};

TEST_F(CommandsDoc, CommandsAndExamplesMatchTheDispatcher)
{
    auto const host = std::make_shared<FakeHost>();
    auto core_context = context();
    // The context holds only a pointer; the clock is a member of the fixture and so outlives the
    // shell, which is stopped inside the test.
    core_context.clock = &clock;
    core_context.time_zone = runtime::fixed_offset_zone(std::chrono::seconds{0}); // the examples' times are UTC
    // The identifiers the examples show, the first new record's last.
    core_context.new_id = [ids = std::vector<types::Uuid>{id("3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30"),
                                                          id("2c4e6a8b-0d1f-4a3c-8e5b-7d9f1b3d5e7a"),
                                                          id("7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45")}]() mutable {
        // Ids are taken from the back: the first new record gets 7d2b5c1e..., the second
        // 2c4e6a8b..., the third 3c9a7e21.... The list allows three calls, so an example that
        // creates a further record needs its id added at the front. The closure is mutable because
        // it shortens its own list.
        auto const next = ids.back();
        ids.pop_back();
        return next;
    };
    auto shell = run(desktop::start_shell(data_dir, core_context, host));
    ASSERT_TRUE(shell) << types::to_string(shell.error());
    // The profile the examples show: its download folder is that of the user "ana".
    auto const core = run(shell->state->core_slot()->core()).value();
    // The settings are read, changed in one field and written back, so the others keep the values
    // a fresh profile has.
    auto settings = run(core.get_settings());
    settings.default_download_path = "/home/ana/Downloads/Corvantile Downloader";
    ASSERT_TRUE(run(core.update_settings(settings)));

    auto const doc = parse_commands_doc(read_doc());
    // Calls go in through the host, the way the page's calls do, so the examples also pass through
    // the reading of arguments and the writing of replies.
    auto const invoke = [&host](std::string_view name, std::string args) { return host->call(name, std::move(args)); };
    EXPECT_EQ(joined(check_commands(doc, *desktop::Dispatcher::default_table(), invoke)), "");

    // The host outlives the shell in this test, so the command handler is unbound first and no
    // call can reach a shell that is stopping. The shell is then stopped, its last handle dropped,
    // and only after that the runtime it ran on.
    host->bind_commands(nullptr);
    run(desktop::stop_shell(*shell));
    shell = {};
    runtime.stop();
}

TEST(CommandsDocEvents, EventsAndExamplesMatchWhatTheProgramSends)
{
    EXPECT_EQ(joined(check_events(parse_commands_doc(read_doc()), sent_samples())), "");
}

TEST(CommandsDocEvents, ChangedEventExampleIsCaught)
{
    // The samples are built once and stay the same; each case below changes one thing in a fresh
    // copy of the document.
    auto const sent = sent_samples();
    // The progress sample is sent with an eta of 6, so an example that says 7 matches none of the
    // event's messages.
    auto const value = replaced(read_doc(), R"("eta": 6,)", R"("eta": 7,)");
    EXPECT_NE(joined(check_events(parse_commands_doc(value), sent)).find("example of download-progress"),
              std::string::npos);

    // Both texts are the same JSON value with the keys swapped. It must still be reported, because
    // examples are compared with their key order kept and the program writes "payload" before
    // "type".
    auto const order =
        replaced(read_doc(), R"({"payload": {"id": "00000000-0000-0000-0000-000000000000"}, "type": "QueueStarted"})",
                 R"({"type": "QueueStarted", "payload": {"id": "00000000-0000-0000-0000-000000000000"}})");
    EXPECT_NE(joined(check_events(parse_commands_doc(order), sent)).find("example of queue-started"),
              std::string::npos);

    // Here nothing in the document is wrong, but one form of the event is no longer shown. This
    // covers the opposite direction: from the messages sent to the examples.
    auto const form_missing =
        replaced(read_doc(), "<!-- example: event show-new-download-dialog -->\n```json\nnull\n```", "");
    EXPECT_NE(joined(check_events(parse_commands_doc(form_missing), sent))
                  .find("show-new-download-dialog has no example of null"),
              std::string::npos);
}

// Checks altered documents or altered command bodies, with no core behind the dispatcher. The
// table is a copy of the fixture's own, so a body can be replaced without changing the default
// table.
class CommandsDocDrift : public DispatcherFixture
{
protected:
    std::shared_ptr<desktop::CommandTable> table = std::make_shared<desktop::CommandTable>(desktop::command_table());

    // Binds the table anew on each call, then runs the whole check on `text` and returns its
    // problems as one text.
    std::string problems(std::string const& text)
    {
        bind(table);
        auto const invoke = [this](std::string_view name, std::string args) {
            return host->call(name, std::move(args));
        };
        return joined(check_commands(parse_commands_doc(text), *table, invoke));
    }

    // The new body ignores its context and so answers without a core. The answer is captured by
    // value, as the body runs long after this method has returned.
    void answer_get_credentials_with(std::string answer)
    {
        table->set_body<desktop::NoArgs>("get_credentials",
                                         [answer](desktop::CommandContext const&, desktop::NoArgs)
                                             -> boost::asio::awaitable<desktop::CommandResult<desktop::Answer>> {
                                             co_return desktop::Answer{answer};
                                         });
    }
};

TEST_F(CommandsDocDrift, TableDifferencesAreCaught)
{
    // The table has `cookies` as optional; a document that calls it plain text must be reported
    // under add_download's entry.
    auto const kind = problems(replaced(read_doc(), "| `cookies` | optional text |", "| `cookies` | text |"));
    EXPECT_NE(kind.find("add_download (line"), std::string::npos) << kind;

    // One renamed heading gives two problems: the command stop_queue is left without an entry, and
    // the entry stop_queues names no command.
    auto const renamed = problems(replaced(read_doc(), "### `stop_queue`", "### `stop_queues`"));
    EXPECT_NE(renamed.find("stop_queue has no entry"), std::string::npos) << renamed;
    EXPECT_NE(renamed.find("stop_queues (line"), std::string::npos) << renamed;
}

// Without a core here, the examples of the other commands that need one fail; only get_credentials' count.
TEST_F(CommandsDocDrift, ExampleAnswersFollowTheBodies)
{
    // Keeps only the part of each line from "example of get_credentials " on. For a last line
    // without a line break, find gives npos and the length becomes huge, which substr cuts down to
    // the end of the text.
    auto const get_credentials_problems = [this](std::string const& text) {
        auto const all = problems(text);
        auto lines = std::string{};
        for (auto at = all.find("example of get_credentials "); at != std::string::npos;
             at = all.find("example of get_credentials ", at + 1)) {
            lines += all.substr(at, all.find('\n', at) - at) + "\n";
        }
        return lines;
    };
    answer_get_credentials_with("[]");
    EXPECT_EQ(get_credentials_problems(read_doc()), "");

    // The document shows an empty list, so any other answer must be reported with both texts
    // quoted.
    answer_get_credentials_with(R"([{"x":1}])");
    EXPECT_NE(get_credentials_problems(read_doc()).find(R"(the document says [] but the command answers [{"x":1}])"),
              std::string::npos);
}

} // namespace
} // namespace corvantile::test
