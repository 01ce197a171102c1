/*
 * Runs sample records, calls and events through the writers the program uses and puts each result
 * in a golden folder under a fixed file name. Three tests each own one subfolder: commands,
 * records and events. Command answers come from value_answers, matched against the command table;
 * failures come from real calls on a dispatcher without a core, or from core errors turned into
 * reply text. Each test adds its files first and calls finish() last.
 */
#include "apps/desktop/browser_server/server_status.hpp"
#include "apps/desktop/commands/command_table.hpp"
#include "apps/desktop/commands/queue_run_commands.hpp"
#include "apps/desktop/commands/start_notice_commands.hpp"
#include "apps/desktop/event_forward.hpp"
#include "core/export_document.hpp"
#include "tests/desktop/contract_samples.hpp"
#include "tests/desktop/dispatcher_fixture.hpp"
#include "tests/desktop/golden_folder.hpp"
#include "tests/desktop/program_event_samples.hpp"
#include "types/download_json.hpp"
#include "types/probe_result_json.hpp"
#include "types/queue_json.hpp"
#include "types/settings_json.hpp"
#include "types/site_credential_json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What the back end sends to the interface, written by the back end's own writers into the interface's contract
// folder, where the interface's tests decode every file strictly. A change of any writer shows up here as a
// changed file; rerun with CV_UPDATE_GOLDEN=1 to rewrite the folder, and let the interface's tests judge it.

namespace corvantile::test {
namespace {

using namespace contract;
using desktop::Answer;
using desktop::host::failure_reply;
using desktop::host::reply_json;
using desktop::host::success_reply;

namespace event = types::event;

std::filesystem::path const FromBackend = std::filesystem::path{CV_UI_CONTRACT} / "from-backend";

Answer download_answer(types::Download const& download)
{
    return Answer{types::download_to_json(download).value()};
}

Answer downloads_answer(std::vector<types::Download> const& downloads)
{
    return Answer{types::downloads_to_json(downloads).value()};
}

// The answers of the commands whose success carries a value, as their bodies write them. A command answering
// null takes null_answer() without being listed.
std::map<std::string_view, std::vector<Answer>> value_answers()
{
    // The answer to an update is the whole changed record, so it is made from the same sample that
    // create_queue answers with, here with a limit of 3.
    auto renamed = nightly_queue();
    renamed.max_concurrent = 3;
    // Made the same way, from the record that add_credential answers with.
    auto disabled = credential();
    disabled.password = "new secret";
    disabled.enabled = false;
    auto const exported =
        core::export_document({completed_download()}, {nightly_queue(), default_queue()}, full_settings());
    // A command is listed with several answers where its payload takes different forms.
    // file_exists has true and false, written as "file_exists.answer" and "file_exists.answer-2";
    // their order here decides which file each goes to. The keys are views of string literals, so
    // they stay valid after the function returns.
    return {
        {"add_download", {download_answer(queued_download())}},
        {"add_downloads_batch", {downloads_answer({completed_download(), queued_download()})}},
        {"start_media_download", {download_answer(media_download())}},
        {"probe_links", {Answer{types::probe_results_to_json({probed_file(), unprobed_link()})}}},
        {"get_downloads", {downloads_answer({completed_download(), downloading_download(), unknown_size_download()})}},
        {"get_queues", {Answer{types::queues_to_json({default_queue(), nightly_queue(), run_command_queue()})}}},
        {"create_queue", {Answer{types::queue_to_json(nightly_queue())}}},
        {"update_queue", {Answer{types::queue_to_json(renamed)}}},
        {"get_queue_schedules",
         {desktop::queue_schedules_answer({{uuid(QueueIdText), 401400}, {types::nil_uuid(), std::nullopt}})}},
        {"get_settings", {Answer{types::settings_to_json(default_settings()).value()}}},
        {"get_start_notice",
         {desktop::start_notice_answer(
              "/home/ana/.local/share/com.corvantile.downloader/downloads.db.damaged-20261217T125500Z"),
          desktop::start_notice_answer(std::nullopt)}},
        {"get_credentials", {Answer{types::site_credentials_to_json({credential(), used_credential()})}}},
        {"add_credential", {Answer{types::site_credential_to_json(credential())}}},
        {"update_credential", {Answer{types::site_credential_to_json(disabled)}}},
        {"export_data", {desktop::text_answer(exported.value())}},
        {"file_exists", {desktop::boolean_answer(true), desktop::boolean_answer(false)}},
        {"get_browser_server_status",
         {Answer{desktop::browser::server_start_json({true, 7899, std::nullopt})},
          Answer{desktop::browser::server_start_json({false, 7899, "Address already in use"})},
          Answer{desktop::browser::server_start_json({})}}},
    };
}

// Views of literals rather than strings, which lets the array below be a constant. The arguments
// are raw JSON text, so that wrong types and missing keys can be written too.
struct FailingCall
{
    std::string_view command;
    std::string_view args;
};

// Calls that fail before they reach the core (the dispatcher's core slot is empty), each written as the page
// receives it. The first failure of a command is "<command>.error", later ones "<command>.error-2" and so on.
auto constexpr FailingCalls = std::array{
    FailingCall{"get_downloads", "{}"},
    FailingCall{"delete_download", R"({"id": "7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45"})"},
    FailingCall{"pause_download", R"({"id": 5})"},
    FailingCall{"retry_download", R"({"id": "abc"})"},
    FailingCall{"move_download_file", R"({"id": "7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e", "new_destination": "/tmp"})"},
    FailingCall{"start_media_download", R"({"master_url": "https://media.example.com/m.m3u8", "protocol": "hls",
                                            "variant_index": -1})"},
    FailingCall{"start_media_download", R"({"master_url": "https://media.example.com/m.m3u8", "protocol": "HLS"})"},
    FailingCall{"execute_post_action", R"({"action": "run_command"})"},
    FailingCall{"execute_post_action", R"({"action": "Shutdown"})"},
    FailingCall{"show_in_folder", R"({"path": "/nonexistent-corvantile/debian-12.iso"})"},
    FailingCall{"open_folder", R"({"path": "/dev/null/Downloads"})"},
    FailingCall{"delete_file_only", R"({"path": "/"})"},
    FailingCall{"show_add_download_popup", R"({"url": null})"},
    FailingCall{"open_devtools", "{}"},
    FailingCall{"get_everything", "{}"},
};

// These errors are built by hand, because without a core no call in this test can run into them.
struct CoreFailure
{
    std::string_view command;
    types::CoreError error;
};

// Failures reported by the core, passed on as their display text.
std::vector<CoreFailure> core_failures()
{
    using types::CoreError;
    return {
        {"resume_download", CoreError::NotFound{uuid("5f1c3a7e-9b2d-4c6e-8a0f-2b4d6e8f0a1c")}},
        {"delete_queue", CoreError::InvalidOperation{"Cannot delete default queue"}},
        {"import_data", CoreError::Serialization{"expected value at line 1 column 1"}},
        {"add_download", CoreError::InvalidUrl{"relative URL without a base"}},
    };
}

// The name of the next file of `kind` ("answer", "error") for `command`.
std::string next_name(std::map<std::string, int>& counts, std::string_view command, std::string_view kind)
{
    // Answers and errors are counted apart, as the kind is part of the key. A new key starts at 0,
    // so its first use gives 1 and no suffix: start_media_download's two failing calls become
    // "start_media_download.error" and "start_media_download.error-2". The names depend on the
    // order of the calls, so a case put in the middle renames the later files of that command; add
    // new ones after them.
    auto const base = std::string{command} + "." + std::string{kind};
    auto const count = ++counts[base];
    return count == 1 ? base : base + "-" + std::to_string(count);
}

using ContractGolden = DispatcherFixture;

TEST_F(ContractGolden, CommandAnswersAndFailuresAreWrittenByTheCommandsWriters)
{
    bind();
    auto folder = GoldenFolder{FromBackend / "commands"};
    // One set of counts serves the whole test, so a command that failed in a call and also has a
    // core failure would go on numbering instead of using a name twice.
    auto counts = std::map<std::string, int>{};
    auto answers = value_answers();
    for (auto const& entry : desktop::Dispatcher::default_table()->entries()) {
        // Takes the command's samples out of the map, or gives an empty handle if it has none.
        // What is left after the loop belongs to no command in the table.
        auto listed = answers.extract(entry.name);
        if (entry.result == desktop::ResultKind::Null) {
            // A command that answers null must not be listed: its one file is made from
            // null_answer() here.
            EXPECT_TRUE(listed.empty()) << entry.name << " answers null";
            folder.add(next_name(counts, entry.name, "answer"), reply_json(success_reply(desktop::null_answer().json)));
            continue;
        }
        // Checks both directions at once: a command that always fails must have no sample, and
        // each other command that gets this far must have one.
        EXPECT_EQ(listed.empty(), entry.result == desktop::ResultKind::AlwaysFails)
            << entry.name << ": every command answering a value needs a sample answer here";
        // An empty handle has no mapped value to read, so an empty list stands in for it and the
        // loop writes nothing. Either way the conditional yields a vector of its own, which the
        // loop keeps alive.
        for (auto const& answer : listed.empty() ? std::vector<Answer>{} : listed.mapped()) {
            folder.add(next_name(counts, entry.name, "answer"), reply_json(success_reply(answer.json)));
        }
    }
    // Catches a sample whose command was renamed or removed from the table, which would otherwise
    // be dropped without notice.
    for (auto const& [name, _] : answers) {
        ADD_FAILURE() << name << " has a sample answer but is no command";
    }

    for (auto const& call : FailingCalls) {
        // The reply is produced by the dispatcher itself, so both the wording of the failure and
        // its outer form are the real ones. If a call succeeds, the test fails but still writes
        // the reply, and the message shows what was answered.
        auto const reply = host->call(call.command, std::string{call.args});
        EXPECT_FALSE(reply.ok) << call.command << " " << call.args << " answered " << reply.text;
        folder.add(next_name(counts, call.command, "error"), reply_json(reply));
    }
    // core_failure makes the text from the error, and failure_reply and reply_json give it the
    // same outer form as the replies above.
    for (auto const& failure : core_failures()) {
        folder.add(next_name(counts, failure.command, "error"),
                   reply_json(failure_reply(desktop::core_failure(failure.error).text)));
    }
    folder.finish();
}

TEST(ContractGoldenRecords, CornerRecordsAreWrittenInTheirDirectForm)
{
    // These files hold the record's own JSON without the reply around it. The records are the less
    // usual ones, such as a download of unknown size or a credential that has been used, where
    // optional fields differ from the plain samples.
    auto folder = GoldenFolder{FromBackend / "records"};
    folder.add("download-unknown-size", types::download_to_json(unknown_size_download()).value());
    folder.add("queue-run-command", types::queue_to_json(run_command_queue()));
    folder.add("settings-full", types::settings_to_json(full_settings()).value());
    folder.add("probe-result", types::probe_result_to_json(probed_file()));
    folder.add("credential-used", types::site_credential_to_json(used_credential()));
    folder.finish();
}

// One core event and the file name it is written under. The variant is empty for an event's usual
// form and must differ between cases of the same event, or two of them would share a name.
struct CoreEventCase
{
    std::string_view variant; // appended to the event's name
    types::CoreEvent event;
};

// Events with optional fields come twice, once with the values and once without: a download of
// unknown size has neither a total nor a remaining time, and a completed one has no error text.
std::vector<CoreEventCase> core_event_cases()
{
    auto const download_id = uuid(DownloadIdText);
    return {
        {"", event::DownloadProgress{download_id, 1048576, 4194304, 524288, 6}},
        {"-unknown-size", event::DownloadProgress{download_id, 1048576, std::nullopt, 524288, std::nullopt}},
        {"", event::SegmentProgress{download_id, 1, 65536}},
        {"",
         event::DownloadStatusChanged{download_id, types::DownloadStatus::Failed, "Network error: connection reset"}},
        {"-completed", event::DownloadStatusChanged{download_id, types::DownloadStatus::Completed, std::nullopt}},
        {"", event::DownloadAdded{queued_download()}},
        {"", event::DownloadUpdated{downloading_download()}},
        {"", event::DownloadRemoved{download_id}},
        {"", event::QueueStarted{types::nil_uuid()}},
        {"", event::QueueCompleted{uuid(QueueIdText)}},
        {"", event::CredentialRequired{download_id, "files.example.com", "https://files.example.com/private/report.pdf",
                                       401}},
        {"", event::Error{"Database error: disk I/O error", "scheduler"}},
    };
}

TEST(ContractGoldenEvents, EventPayloadsAreWrittenByTheirSenders)
{
    // No back-end code sends "set-download-url" yet; its file stays as the interface wrote it.
    auto folder = GoldenFolder{FromBackend / "events", {"set-download-url"}};
    for (auto const& [variant, core_event] : core_event_cases()) {
        // The name comes from the program's own mapping, so a renamed event shows up as a
        // different file. The second progress case becomes "download-progress-unknown-size".
        folder.add(std::string{desktop::ui_event_name(core_event)} + std::string{variant},
                   desktop::ui_event_message(core_event).value());
    }

    // These samples bring their own event name, variant and finished payload, so they are written
    // without going through ui_event_message.
    for (auto const& sample : program_event_samples()) {
        folder.add(sample.event + sample.variant, sample.payload);
    }
    folder.finish();
}

} // namespace
} // namespace corvantile::test
