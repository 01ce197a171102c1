#include "core/storage/download_rows.hpp"
#include "tests/desktop/core_commands_fixture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using desktop::host::failure_reply;

std::string refusal(std::string const& folder)
{
    return "Invalid operation: not an absolute folder: \"" + folder + "\"";
}

// A real core holding one completed download whose file lies in the sandbox.
class DestinationCommands : public CoreCommandsFixture
{
protected:
    types::Download download;

    void SetUp() override
    {
        CoreCommandsFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        download = types::new_download("https://files.example.com/a.iso", sandbox / "Downloads", types::nil_uuid());
        download.status = types::DownloadStatus::Completed;
        ASSERT_TRUE(run(storage::save_download(persistence(), download)));
        fs::create_directories(sandbox / "Downloads");
        std::ofstream{sandbox / "Downloads" / "a.iso"} << "data";
    }

    nlohmann::json settings_with_folder(std::string const& folder)
    {
        auto record = nlohmann::json::parse(call("get_settings", nlohmann::json::object()).text);
        record["default_download_path"] = folder;
        return record;
    }

    std::string downloads() { return call("get_downloads", nlohmann::json::object()).text; }
    std::string settings() { return call("get_settings", nlohmann::json::object()).text; }
};

// "", a relative folder, a way up and a path a NUL would cut short: no command takes any of them as a folder.
TEST_F(DestinationCommands, EveryCommandThatTakesAFolderRefusesOneThatIsNotAbsolute)
{
    auto const id = types::uuid_to_string(download.id);
    auto const queue = types::uuid_to_string(types::nil_uuid());
    auto const link = std::string{"https://files.example.com/b.iso"};
    auto const downloads_before = downloads();
    auto const settings_before = settings();

    for (auto const& folder :
         {std::string{}, std::string{"relative/dir"}, std::string{"../../.."}, std::string{"/tmp\0/x", 7}}) {
        SCOPED_TRACE(folder);
        auto const calls = std::vector<std::pair<std::string, nlohmann::json>>{
            {"add_download", {{"url", link}, {"destination", folder}, {"queue_id", queue}, {"start_later", true}}},
            {"add_downloads_batch", {{"downloads", {{{"url", link}}}}, {"destination", folder}, {"queue_id", queue}}},
            {"update_download", {{"id", id}, {"updates", {{"destination", folder}}}}},
            {"move_download_file", {{"id", id}, {"new_destination", folder}}},
            {"update_settings", {{"settings", settings_with_folder(folder)}}},
        };
        for (auto const& [command, args] : calls) {
            EXPECT_EQ(call(command, args), failure_reply(refusal(folder))) << command;
        }
    }
    EXPECT_EQ(downloads(), downloads_before);
    EXPECT_EQ(settings(), settings_before);
    EXPECT_TRUE(fs::exists(sandbox / "Downloads" / "a.iso"));
}

TEST_F(DestinationCommands, AnAbsoluteFolderIsTaken)
{
    auto const folder = (sandbox / "ISOs").string();
    EXPECT_EQ(
        call("update_download", {{"id", types::uuid_to_string(download.id)}, {"updates", {{"destination", folder}}}}),
        null_reply());
    EXPECT_EQ(call("update_settings", {{"settings", settings_with_folder(folder)}}), null_reply());
    EXPECT_EQ(run(core().get_settings()).default_download_path, folder);
}

// A deletion marks the download before its row goes; a new folder that comes in meanwhile must not store the record
// again behind the deletion.
TEST_F(DestinationCommands, ANewFolderForADownloadBeingDeletedIsNotStored)
{
    auto& manager = *core::CoreParts::of(core()).manager;
    run(manager.remove_download(download.id));
    auto const moved = run(core().set_download_destination(download.id, sandbox / "ISOs"));
    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().is<types::CoreError::NotFound>()) << types::to_string(moved.error());
    EXPECT_EQ(run(storage::require_download(persistence(), download.id)).value().destination, sandbox / "Downloads");

    run(manager.keep_download(download.id)); // the deletion failed: the record may be edited again
    EXPECT_TRUE(run(core().set_download_destination(download.id, sandbox / "ISOs")));
    EXPECT_EQ(run(storage::require_download(persistence(), download.id)).value().destination, sandbox / "ISOs");
}

// A folder in force that is not absolute (the default without a known Downloads folder is ".") does not stop the
// other settings from being saved, but no new folder may be relative, and no new stream goes there.
TEST_F(DestinationCommands, ARelativeFolderInForceIsKeptButTakesNoNewDownload)
{
    auto in_force = run(core().get_settings());
    in_force.default_download_path = ".";
    auto const keep = core::SharedSettings::Store{
        [](types::Settings const&) -> boost::asio::awaitable<types::Result<void>> { co_return types::Result<void>{}; }};
    ASSERT_TRUE(run(core::CoreParts::of(core()).settings->update(in_force, keep)));

    auto record = settings_with_folder(".");
    record["theme"] = "dark";
    EXPECT_EQ(call("update_settings", {{"settings", record}}), null_reply());
    EXPECT_EQ(run(core().get_settings()).theme, types::Theme::Dark);
    EXPECT_EQ(call("update_settings", {{"settings", settings_with_folder("Downloads")}}),
              failure_reply(refusal("Downloads")));

    auto const downloads_before = downloads();
    EXPECT_EQ(call("start_media_download", {{"master_url", "https://media.example.com/live/master.m3u8"},
                                            {"protocol", "hls"},
                                            {"start_later", true}}),
              failure_reply(refusal(".")));
    EXPECT_EQ(downloads(), downloads_before);
}

} // namespace
} // namespace corvantile::test
