/*
 * Drives the desktop command table from outside, by sending raw payload text through a host and
 * comparing the exact reply, and from inside, by calling the argument readers directly. The
 * Dispatch tests first bind a table, either the default one or a fresh one with some bodies
 * replaced, and then make calls. A call looks up the name, decodes the arguments and runs the
 * body, so the reply shows which of these stages it reached. The CommandArgs tests need no host
 * and look at the decoded values or the reader's error.
 */
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/core_access.hpp"
#include "apps/desktop/commands/identifier.hpp"
#include "core/core_parts.hpp"
#include "core/log/install.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "tests/desktop/dispatcher_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/run_async.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using desktop::Answer;
using desktop::CommandContext;
using desktop::CommandResult;
using desktop::host::failure_reply;
using desktop::host::success_reply;

using Dispatch = DispatcherFixture;

// A body that needs the core, as every core command's does.
template<class Args>
boost::asio::awaitable<CommandResult<Answer>> needs_core(CommandContext const& context, Args /*args*/)
{
    // The lease is a local of the coroutine, so it is held while the body runs and the core cannot
    // be cleared out of its slot in that time.
    auto lease = co_await desktop::get_core(*context.state);
    if (!lease) {
        // An empty slot becomes the command's own failure, which the callers below see as the
        // reply "Core not initialized".
        co_return std::move(lease).error();
    }
    co_return desktop::null_answer();
}

// Guards the interface in both directions: a command missing from the table and one added without
// being listed here both make the two sets differ.
TEST_F(Dispatch, TableHoldsExactlyTheInterfaceCommands)
{
    auto expected = std::set<std::string_view>{
        "add_download",        "add_downloads_batch", "start_media_download", "probe_links",
        "get_downloads",       "pause_download",      "resume_download",      "cancel_download",
        "retry_download",      "delete_download",     "update_download",      "move_download_file",
        "clear_all_downloads", "get_queues",          "create_queue",         "update_queue",
        "delete_queue",        "start_queue",         "stop_queue",           "get_queue_schedules",
        "execute_post_action", "get_settings",        "update_settings",      "get_credentials",
        "add_credential",      "update_credential",   "delete_credential",    "export_data",
        "import_data",         "file_exists",         "delete_file_only",     "open_file",
        "open_folder",         "show_in_folder",      "open_devtools",        "show_add_download_popup"};
    // The two that tell the page what start-up found.
    expected.insert("get_browser_server_status");
    // The list above has 36 names, so with these two the set holds 38, the number checked again at
    // the end.
    expected.insert("get_start_notice");
    auto names = std::set<std::string_view>{};
    for (auto const& entry : desktop::Dispatcher::default_table()->entries()) {
        names.insert(entry.name);
    }
    EXPECT_EQ(names, expected);
    // A set folds duplicates, so the comparison above would not notice a name entered twice. The
    // count of raw entries does.
    EXPECT_EQ(desktop::Dispatcher::default_table()->entries().size(), 38U);
}

TEST_F(Dispatch, NamesMatchOnlyInFull)
{
    bind();
    // The exact name gets past the lookup and fails later for want of a core. That reply differs
    // from the not-found one, which shows that the name itself was matched.
    EXPECT_EQ(host->call("get_settings", "{}"), failure_reply("Core not initialized"));
    // Covers other letter case, a trailing space, one letter too few, one too many and no name at
    // all. The reply repeats the name untrimmed, so the empty name gives "Command  not found" with
    // two spaces.
    for (auto const* name : {"Get_settings", "get_settings ", "get_setting", "get_settingsx", "GET_SETTINGS", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(host->call(name, "{}"), failure_reply(fmt::format("Command {} not found", name)));
    }
}

// One call and the whole failure text it must give. The views point at string literals, so nothing
// is owned here. The payload is kept as raw text because some cases are not JSON.
struct ArgumentCase
{
    std::string_view command;
    std::string_view args;
    std::string_view reply;
};

// Argument errors come from the table alone, before any body runs; they hold whatever the bodies become.
TEST_F(Dispatch, ArgumentsThatCannotBeTakenFailTheCall)
{
    bind();
    // A reply has a fixed start, which names the argument and the command, followed by the
    // reader's reason. A missing key and a null are told apart: `{"id":"x"}` lacks `delete_file`
    // and gives "missing required key", while `"delete_file":null` gives "invalid type: null".
    // Keys are matched as written, so `queueId` does not count as `queue_id`.
    auto const cases = std::vector<ArgumentCase>{
        {"delete_download", R"({"id":"x"})",
         "invalid args `delete_file` for command `delete_download`: command delete_download missing required key "
         "delete_file"},
        {"pause_download", R"({"id":5})",
         "invalid args `id` for command `pause_download`: invalid type: integer `5`, expected a string"},
        {"pause_download", R"({"id":null})",
         "invalid args `id` for command `pause_download`: invalid type: null, expected a string"},
        {"start_media_download", R"({"master_url":"m","protocol":"hls","variant_index":-1})",
         "invalid args `variant_index` for command `start_media_download`: invalid value: integer `-1`, expected "
         "usize"},
        {"start_media_download", R"({"master_url":"m","protocol":"hls","variant_index":1.0})",
         "invalid args `variant_index` for command `start_media_download`: invalid type: floating point `1.0`, "
         "expected usize"},
        {"start_media_download", R"({"master_url":"m","protocol":"hls","variant_index":"2"})",
         "invalid args `variant_index` for command `start_media_download`: invalid type: string \"2\", expected "
         "usize"},
        {"delete_download", R"({"id":"x","delete_file":null})",
         "invalid args `delete_file` for command `delete_download`: invalid type: null, expected a boolean"},
        {"add_download", R"({"url":"u","destination":"d","queue_id":"q","start_later":"yes"})",
         "invalid args `start_later` for command `add_download`: invalid type: string \"yes\", expected a boolean"},
        {"add_download", R"({"url":"u","destination":"d","queue_id":"q","category_id":7})",
         "invalid args `category_id` for command `add_download`: invalid type: integer `7`, expected a string"},
        {"probe_links", R"({"urls":"http://a"})",
         "invalid args `urls` for command `probe_links`: invalid type: string \"http://a\", expected a sequence"},
        {"probe_links", R"({"urls":["http://a",1]})",
         "invalid args `urls` for command `probe_links`: invalid type: integer `1`, expected a string"},
        {"probe_links", R"({"urls":null})",
         "invalid args `urls` for command `probe_links`: invalid type: null, expected a sequence"},
        // Records: the record reader's own message.
        {"update_download", R"({"id":"x","updates":{"speed_limit":"fast"}})",
         "invalid args `updates` for command `update_download`: invalid type: string \"fast\", expected u64"},
        {"update_download", R"({"id":"x","updates":null})",
         "invalid args `updates` for command `update_download`: invalid type: null, expected struct DownloadUpdates"},
        {"add_credential",
         R"({"credential":{"id":"abc","domain":"a","username":"u","password":"p","created_at":"2024-05-01T09:30:00Z"}})",
         "invalid args `credential` for command `add_credential`: UUID parsing failed: invalid length: expected "
         "length 32 for simple format, found 3"},
        {"update_credential",
         R"({"credential":{"id":"0b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f","domain":"a","username":"u","password":"p"}})",
         "invalid args `credential` for command `update_credential`: missing field `created_at`"},
        {"add_download", R"({"url":"u","destination":"d","queue_id":"q","probed_info":{"size":-1}})",
         "invalid args `probed_info` for command `add_download`: invalid value: integer `-1`, expected u64"},
        {"add_downloads_batch", R"({"downloads":[{"probed_info":null}],"destination":"d","queue_id":"q"})",
         "invalid args `downloads` for command `add_downloads_batch`: missing field `url`"},
        {"add_downloads_batch", R"({"downloads":{},"destination":"d","queue_id":"q"})",
         "invalid args `downloads` for command `add_downloads_batch`: invalid type: map, expected a sequence"},
        {"create_queue", R"({"name":"n","options":null})",
         "invalid args `options` for command `create_queue`: invalid type: null, expected struct QueueOptions"},
        {"update_settings", R"({"settings":{}})",
         "invalid args `settings` for command `update_settings`: missing field `default_download_path`"},
        // Decoding order: the first argument of the table that fails is the one named.
        {"add_download", R"({"queue_id":"q"})",
         "invalid args `url` for command `add_download`: command add_download missing required key url"},
        {"add_download", R"({"url":"u","destination":"d","queueId":"q"})",
         "invalid args `queue_id` for command `add_download`: command add_download missing required key queue_id"},
        {"move_download_file", R"({"id":1,"new_destination":2})",
         "invalid args `id` for command `move_download_file`: invalid type: integer `1`, expected a string"},
        // A payload that is not an object has no members.
        {"pause_download", R"(["id"])",
         "invalid args `id` for command `pause_download`: command pause_download missing required key id"},
        {"import_data", R"("data")",
         "invalid args `data` for command `import_data`: command import_data missing required key data"},
        {"open_file", "not json",
         "invalid args `path` for command `open_file`: command open_file missing required key path"},
        {"file_exists", "",
         "invalid args `path` for command `file_exists`: command file_exists missing required key path"},
    };
    for (auto const& item : cases) {
        // The loop shares one assertion, so the payload in the trace is what tells which case
        // failed.
        SCOPED_TRACE(item.args);
        EXPECT_EQ(host->call(item.command, std::string{item.args}), failure_reply(std::string{item.reply}));
    }
}

TEST_F(Dispatch, ArgumentErrorComesBeforeCoreNotInitialized)
{
    // A table of the test's own, so that replacing bodies here leaves the default table as it was
    // for the other tests.
    auto table = std::make_shared<desktop::CommandTable>(desktop::command_table());
    // The replacement bodies do nothing but ask for the core. The outcome then depends on the
    // order of decoding and running, not on what the real commands do.
    table->set_body<desktop::IdArgs>("pause_download", &needs_core<desktop::IdArgs>);
    table->set_body<desktop::NoArgs>("get_downloads", &needs_core<desktop::NoArgs>);
    bind(table);

    // Both things are wrong in this call, a number as identifier and no core. The argument error
    // wins because decoding comes first and the body is never started.
    EXPECT_EQ(host->call("pause_download", R"({"id":5})"),
              failure_reply("invalid args `id` for command `pause_download`: invalid type: integer `5`, expected a "
                            "string"));
    EXPECT_EQ(host->call("pause_download", R"({"id":"7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45"})"),
              failure_reply("Core not initialized"));
    // The payload null has no members, which is no obstacle for a command that takes no arguments,
    // so the call reaches the body.
    EXPECT_EQ(host->call("get_downloads", "null"), failure_reply("Core not initialized"));
}

// Clearing the slot has to wait for a lease that is out, and once it has gone through, no new
// lease can be had.
TEST_F(Dispatch, CoreLeaseKeepsTheCoreInItsSlotUntilReleased)
{
    auto parts = std::make_shared<core::CoreParts>();
    // The event channel is the one part set here. That is enough because the test takes leases and
    // never asks the core itself for anything.
    parts->event_tx = runtime::Broadcast<types::CoreEvent>{4};
    auto core = core::Core{std::move(parts)};
    auto const full = std::make_shared<desktop::CoreSlot>(std::move(core));
    auto const full_state = desktop::AppState{"data", full};
    auto io = boost::asio::io_context{};

    auto cleared = false;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // These lambdas are therefore named locals that outlive the run; a temporary one would leave
    // the suspended coroutine with dangling references.
    auto const clear_slot = [&]() -> boost::asio::awaitable<void> {
        co_await full->clear();
        // Reached only when clear() has finished, so the flag tells whether the clearing is still
        // waiting.
        cleared = true;
    };
    auto const let_others_run = [&]() -> boost::asio::awaitable<void> {
        // A post puts this coroutine behind the work already queued on the context. Eight turns
        // give the spawned clearing room for several steps, so if it is still not done, it is
        // waiting for the lease and not just for its turn.
        for (auto turn = 0; turn < 8; ++turn) {
            co_await boost::asio::post(io, boost::asio::use_awaitable);
        }
    };
    auto const cleared_only_after_release = [&]() -> boost::asio::awaitable<std::vector<bool>> {
        auto lease = co_await desktop::get_core(full_state);
        // Spawned after the lease was taken, so the clearing meets a slot in use.
        boost::asio::co_spawn(io, clear_slot(), boost::asio::detached);
        co_await let_others_run();
        auto const cleared_while_leased = cleared;
        // Released by hand and not by leaving the scope, because the clearing must get through
        // while this coroutine goes on and looks at the result.
        lease->release();
        co_await let_others_run();
        auto const after_release = co_await desktop::get_core(full_state);
        co_return std::vector<bool>{lease.has_value(), cleared_while_leased, cleared, after_release.has_value()};
    };
    // In order: the first lease was given, the slot was not cleared while it was out, it was
    // cleared after the release, and a second lease was refused.
    EXPECT_EQ(run_async(io, cleared_only_after_release()), (std::vector<bool>{true, false, true, false}));
}

TEST_F(Dispatch, BlockedCommandDoesNotDelayAnother)
{
    auto gate = std::make_shared<runtime::AsyncRwLock>();
    // The write lock is held from the start, so a body that asks for the read lock stays suspended
    // until the test unlocks it.
    auto closed = gate->try_write();
    auto table = std::make_shared<desktop::CommandTable>(desktop::command_table());
    table->set_body<desktop::NoArgs>(
        "get_settings",
        [gate](CommandContext const&, desktop::NoArgs) -> boost::asio::awaitable<CommandResult<Answer>> {
            // Suspends the command without blocking a thread. The answer below can be given only
            // after the gate opens.
            auto open = co_await gate->read();
            co_return Answer{R"({"waited":true})"};
        });
    bind(table);

    // The blocked command goes first. If commands ran one after another, the second could never
    // answer, since the gate opens only after its reply has been checked.
    auto blocked = host->call_async("get_settings", "{}");
    auto other = host->call_async("file_exists", R"({"path":"/tmp"})");
    // Twenty seconds is a ceiling for a slow machine, not an expected time. The wait ends as soon
    // as the answer is there.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(other.get(), success_reply("true"));
    // Shows that the first command really was held up while the second answered. Without this
    // check, a gate that did not hold would go unnoticed.
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

    closed->unlock();
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(blocked.get(), success_reply(R"({"waited":true})"));
}

TEST_F(Dispatch, BodyThatThrowsStillAnswers)
{
    auto capture = LogCapture{"error"};
    // Makes the capture the default log for the length of this scope, so that what the dispatcher
    // logs ends up where the test can read it.
    auto const scope = log::ScopedDefault{capture.pipeline()};
    auto table = std::make_shared<desktop::CommandTable>(desktop::command_table());
    table->set_body<desktop::NoArgs>(
        "export_data", [](CommandContext const&, desktop::NoArgs) -> boost::asio::awaitable<CommandResult<Answer>> {
            throw std::runtime_error("boom");
            // Never reached, but the keyword makes the lambda a coroutine. Without it the lambda
            // would be a plain function that throws when called, instead of throwing while its
            // result is awaited.
            co_return desktop::null_answer();
        });
    bind(table);

    EXPECT_EQ(host->call("export_data", "{}"), failure_reply("Command export_data failed: boom"));
    // Stopped before the log is read, so that no command is still at work while the lines are
    // compared.
    runtime.stop();
    EXPECT_EQ(
        capture.lines_without_time(),
        std::vector<std::string>{"ERROR corvantile_downloader_lib::commands: Command export_data failed: boom\n"});
}

// The hyphenated form, 32 bare digits in capitals, the form in braces and the urn form must all
// give the same identifier.
TEST(CommandArgs, IdentifiersReadInAnyOfTheirForms)
{
    auto const id = types::parse_uuid("7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45").value();
    for (auto const* text :
         {"7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45", "7D2B5C1E4A8F4E2B9C3D1F0A6B8E2D45",
          "{7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45}", "urn:uuid:7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45"}) {
        EXPECT_EQ(desktop::read_identifier(text).value(), id) << text;
    }
    // The reader's own message, nothing around it.
    EXPECT_EQ(desktop::read_identifier("abc").error().text,
              "invalid length: expected length 32 for simple format, found 3");
}

TEST(CommandArgs, AbsentAndNullOptionalsAreNone)
{
    // The null `category_id` and the absent `probed_info` both come out as no value, unlike
    // required arguments, where null is an error. The unknown key `queueId` is passed over and
    // does not replace `queue_id`, which stays "q".
    auto const minimal = desktop::read_args<desktop::AddDownloadArgs>(
        "add_download",
        nlohmann::json::parse(R"({"url":"u","destination":"d","queue_id":"q","category_id":null,"queueId":"x"})"));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->queue_id, "q");
    EXPECT_EQ(minimal->category_id, std::nullopt);
    EXPECT_EQ(minimal->probed_info, std::nullopt);
    EXPECT_EQ(minimal->start_later, std::nullopt);
    EXPECT_EQ(minimal->cookies, std::nullopt);

    auto const full = desktop::read_args<desktop::AddDownloadArgs>(
        "add_download", nlohmann::json::parse(R"({"url":"u","destination":"d","queue_id":"q","category_id":"c",
                                  "probed_info":{"size":0},"start_later":false,"cookies":"a=b"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->category_id, "c");
    // A size of 0 is a value and must not be taken for an absent one. The other two members were
    // left out of the object and stay empty.
    EXPECT_EQ(full->probed_info, (types::ProbedInfo{std::nullopt, 0, std::nullopt}));
    // An empty optional does not equal false, so this also fails if a given false were read as
    // absent.
    EXPECT_EQ(full->start_later, false);
    EXPECT_EQ(full->cookies, "a=b");
}

TEST(CommandArgs, OptionalIndexTakesWholeNumbersOnly)
{
    auto const read = [](std::string_view index) {
        // The doubled braces are literal braces to the formatter. The argument is a piece of JSON
        // that brings its own comma, so an empty one leaves the key out altogether.
        auto const text = fmt::format(R"({{"master_url":"m","protocol":"hls"{}}})", index);
        return desktop::read_args<desktop::StartMediaDownloadArgs>("start_media_download", nlohmann::json::parse(text));
    };
    EXPECT_EQ(read("")->variant_index, std::nullopt);
    EXPECT_EQ(read(R"(,"variant_index":null)")->variant_index, std::nullopt);
    EXPECT_EQ(read(R"(,"variant_index":0)")->variant_index, 0U);
    EXPECT_EQ(read(R"(,"variant_index":3)")->variant_index, 3U);
    // The value is one, but the exponent makes the JSON parser read it as a floating point number,
    // and the reader goes by the type, as it does with `1.0` in the dispatcher cases above.
    EXPECT_FALSE(read(R"(,"variant_index":1e0)"));
}

} // namespace
} // namespace corvantile::test
