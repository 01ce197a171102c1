/*
 * Drives the get_settings and update_settings commands and checks the JSON text that comes back.
 * An update is confirmed by reading the settings again; two tests also look past the commands, at
 * the core's live record and at the stored row. Records are built from required_keys, whose values
 * differ from the defaults in several places, so an applied change can be told from one that was
 * not. Where an update has to fail, a reading taken beforehand must equal the one taken
 * afterwards.
 */
#include "core/storage/database.hpp"
#include "core/storage/settings_row.hpp"
#include "tests/desktop/core_commands_fixture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using desktop::host::failure_reply;

// A failed read counts as a test failure inside settings(), while update() hands its reply back
// unjudged, because several tests expect a refusal.
class SettingsCommands : public CoreCommandsFixture
{
protected:
    nlohmann::json settings()
    {
        auto const reply = call("get_settings", nlohmann::json::object());
        // EXPECT and not ASSERT, which returns without a value and so cannot stand in a function
        // that returns one. An error text that is not JSON makes the parse below throw.
        EXPECT_TRUE(reply.ok) << reply.text;
        // Converting to plain json sorts the keys by name, so a test that cares about their order
        // has to parse the reply itself.
        return nlohmann::ordered_json::parse(reply.text);
    }

    desktop::host::CommandReply update(nlohmann::json const& record)
    {
        return call("update_settings", {{"settings", record}});
    }

    // The eleven keys a record must carry, with the values the tests below start from.
    static nlohmann::json required_keys()
    {
        // Left out are global_speed_limit, proxy, temp_storage, language and font, which an update
        // may omit. Port 7900, theme dark, 2 retries and a delay of 10 differ from the defaults
        // 7899, system, 5 and 30.
        return {
            {"default_download_path", "/home/ana/Downloads"},
            {"max_concurrent_downloads", 3},
            {"default_segments", 8},
            {"theme", "dark"},
            {"dev_mode", false},
            {"minimize_to_tray", true},
            {"start_on_boot", false},
            {"browser_integration_port", 7900},
            {"remember_last_path", true},
            {"max_retries", 2},
            {"retry_delay_seconds", 10},
        };
    }
};

TEST_F(SettingsCommands, AFreshProfileAnswersTheDefaultRecordWithAllSixteenKeys)
{
    // ordered_json keeps the keys as they stand in the text, so a key that moved fails the
    // comparison just as a missing one does.
    auto const answer = nlohmann::ordered_json::parse(call("get_settings", nlohmann::json::object()).text);
    auto keys = std::vector<std::string>{};
    for (auto const& [key, value] : answer.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"default_download_path", "max_concurrent_downloads", "default_segments",
                                        "global_speed_limit", "theme", "dev_mode", "minimize_to_tray", "start_on_boot",
                                        "browser_integration_port", "remember_last_path", "max_retries",
                                        "retry_delay_seconds", "proxy", "temp_storage", "language", "font"}));
    EXPECT_EQ(answer["browser_integration_port"], 7899);
    EXPECT_EQ(answer["max_retries"], 5);
    EXPECT_EQ(answer["retry_delay_seconds"], 30);
    EXPECT_EQ(answer["theme"], "system");
    // The key list above shows that both keys are present, so null means sent without a value, not
    // left out.
    EXPECT_TRUE(answer["global_speed_limit"].is_null());
    EXPECT_TRUE(answer["font"].is_null());
    EXPECT_EQ(answer["proxy"].size(), 6U);
    EXPECT_EQ(answer["temp_storage"].size(), 2U);
}

TEST_F(SettingsCommands, AnUpdateDropsForeignKeysAndFillsTheReadersDefaults)
{
    auto record = required_keys();
    record["sidebar_width"] = 240; // a preference of the page alone
    record["global_speed_limit"] = nullptr;
    ASSERT_EQ(update(record), null_reply());

    auto const answer = settings();
    EXPECT_FALSE(answer.contains("sidebar_width"));
    EXPECT_EQ(answer["default_segments"], 8);
    // The record named neither proxy, temp_storage, language nor font, so these values were filled
    // in for absent keys. The two modes differ: an empty text for proxy, auto for temp_storage.
    EXPECT_EQ(answer["proxy"], (nlohmann::json{{"mode", ""},
                                               {"http_proxy", nullptr},
                                               {"https_proxy", nullptr},
                                               {"no_proxy", nullptr},
                                               {"username", nullptr},
                                               {"password", nullptr}}));
    EXPECT_EQ(answer["temp_storage"], (nlohmann::json{{"mode", "auto"}, {"custom_path", nullptr}}));
    EXPECT_EQ(answer["language"], "");
    EXPECT_TRUE(answer["font"].is_null());
    // Asks the core without going through a command; 7900 instead of the default 7899 shows that
    // the update reached it.
    EXPECT_EQ(run(core().get_settings()).browser_integration_port, 7900) << "the live copy";
}

TEST_F(SettingsCommands, RefusedRecordsChangeNothing)
{
    auto const before = settings();
    // Each case edits its own copy of an acceptable record, so the refusal can only come from that
    // edit.
    auto const with = [](std::function<void(nlohmann::json&)> const& change) {
        auto record = required_keys();
        change(record);
        return record;
    };
    struct Case
    {
        char const* name;
        nlohmann::json record;
        std::string reason;
    };
    // Two cases carry two faults, to pin which one is reported. With theme and max_retries both
    // absent, theme is named; with max_retries absent and dev_mode a text, the wrong type wins
    // over the absent key. 65536 is one more than 16 unsigned bits can hold.
    auto const cases = std::vector<Case>{
        {"a capitalised theme", with([](auto& r) { r["theme"] = "Dark"; }), "unknown variant `Dark`"},
        {"no theme and no max_retries", with([](auto& r) { r.erase("theme"), r.erase("max_retries"); }),
         "missing field `theme`"},
        {"a text dev_mode beats the missing key", with([](auto& r) { r.erase("max_retries"), r["dev_mode"] = "yes"; }),
         R"(invalid type: string "yes", expected a boolean)"},
        {"a port above 65535", with([](auto& r) { r["browser_integration_port"] = 65536; }), "integer `65536`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const reply = update(c.record);
        EXPECT_FALSE(reply.ok);
        // rfind from position 0 can match only at the very start, which makes this a prefix test;
        // the reason may then stand anywhere in the text.
        EXPECT_EQ(reply.text.rfind("invalid args `settings` for command `update_settings`: ", 0), 0U) << reply.text;
        EXPECT_NE(reply.text.find(c.reason), std::string::npos) << reply.text;
        // Read after each case, so a record applied in part is blamed on the case that caused it.
        EXPECT_EQ(settings(), before);
    }
    EXPECT_EQ(call("update_settings", nlohmann::json::object()),
              failure_reply("invalid args `settings` for command `update_settings`: command update_settings missing "
                            "required key settings"));
}

// A page may send updates one right after another without waiting for the answers: they are applied in turn, so
// the last one sent is the one in force and the one stored.
TEST_F(SettingsCommands, UpdatesSentTogetherAreAppliedInTheOrderTheyWereSent)
{
    auto constexpr Updates = 20;
    auto replies = std::vector<std::future<desktop::host::CommandReply>>{};
    // Every update carries its own number from 1 to 20, so the final value tells which one was
    // applied last. Keeping the futures lets all of them be sent before the first answer is
    // awaited.
    for (auto segments = 1; segments <= Updates; ++segments) {
        auto record = required_keys();
        record["default_segments"] = segments;
        replies.push_back(host()->call_async("update_settings", nlohmann::json{{"settings", record}}.dump()));
    }
    for (auto& reply : replies) {
        // get() alone would block for good if an answer never came, so the wait is bounded first.
        ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_TRUE(reply.get().ok);
    }

    // Live and stored values are checked apart: saves finishing in another order than the updates
    // were applied could leave 20 in one and a smaller number in the other.
    EXPECT_EQ(settings()["default_segments"], Updates);
    EXPECT_EQ(run(storage::load_settings(persistence())).value().default_segments, Updates);
}

TEST_F(SettingsCommands, ASaveThatFailsLeavesTheLiveRecordAsItWas)
{
    auto const before = settings();
    // With the table gone the save fails while the core keeps running. The drop itself must
    // succeed, or the update would simply go through.
    ASSERT_TRUE(run(persistence().run(
        [](storage::Connection& connection) { return connection.execute_batch("DROP TABLE settings"); })));

    auto const reply = update(required_keys());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text.rfind("Database error: ", 0), 0U) << reply.text;
    // The read still answers without a table, so it comes from the live record. Had the update
    // been applied before the failed save, the port would now be 7900 and not 7899.
    EXPECT_EQ(settings(), before);
}

TEST_F(SettingsCommands, WithoutACoreBothAnswerCoreNotInitialized)
{
    slot = std::make_shared<desktop::CoreSlot>(std::nullopt);
    // The state is built on the slot that holds no core, and bind follows both so that the
    // commands answer from them.
    state = std::make_shared<desktop::AppState>(sandbox / "data", slot);
    bind(host());
    EXPECT_EQ(call("get_settings", nlohmann::json::object()), failure_reply("Core not initialized"));
    EXPECT_EQ(update(required_keys()), failure_reply("Core not initialized"));
}

} // namespace
} // namespace corvantile::test
