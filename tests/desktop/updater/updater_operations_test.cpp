/*
 * Drives the updater through the host operation table, by operation name and JSON arguments, and
 * checks the JSON replies. Each call runs an operation with a context that joins the sandbox, one
 * updater and executors for blocking and asynchronous work, then waits for the reply. That updater
 * lives as long as the test object, so a handle answered by a check can be used in later calls.
 * The window services are stubs that fail the test when they are touched.
 */
#include "apps/desktop/program/operations/operation_table.hpp"

#include "tests/desktop/updater/update_channel_fixture.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include <future>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using desktop::host::CommandReply;
using desktop::host::failure_reply;
using desktop::host::success_reply;
using Json = nlohmann::json;

// The updater operations never ask the window for anything.
class NoServices final : public desktop::host::HostServices
{
public:
    desktop::host::ServiceResult request_window(desktop::host::WindowRequest) override { return refused(); }
    desktop::host::ServiceResult hide_window() override { return refused(); }
    desktop::host::ServiceResult intercept_close() override { return refused(); }
    desktop::host::ServiceResult set_badge(std::optional<std::uint32_t>) override { return refused(); }
    // The choosers return nothing to refuse with, so they record the failure themselves and drop
    // the callback.
    void choose_to_open(desktop::host::OpenDialogOptions, desktop::host::PickedPathsFn) override { ADD_FAILURE(); }
    void choose_to_save(desktop::host::SaveDialogOptions, desktop::host::PickedPathsFn) override { ADD_FAILURE(); }
    desktop::host::ServiceResult send_notification(std::string, std::string) override { return refused(); }
    desktop::host::ServiceResult write_clipboard(std::string) override { return refused(); }
    desktop::host::ServiceResult open_with_system(std::string) override { return refused(); }
    bool tray_exists(std::string const&) override
    {
        // A bool cannot carry the refusal, so the failure is recorded here and the answer is a
        // plain false.
        ADD_FAILURE();
        return false;
    }
    desktop::host::ServiceResult create_tray(desktop::host::TrayIconSpec) override { return refused(); }
    desktop::host::ServiceResult
    set_tray_menu(std::string const&, std::vector<desktop::host::MenuEntry>, desktop::host::MenuDirection) override
    {
        return refused();
    }
    desktop::host::ServiceResult set_app_menu(std::vector<desktop::host::MenuEntry>) override { return refused(); }
    void exit_process(int) override { ADD_FAILURE(); }
    desktop::host::ServiceResult restart_process() override { return refused(); }
    desktop::host::ServiceResult toggle_devtools() override { return refused(); }

private:
    // Records the test failure and also returns an error, so the operation gets a well-formed
    // result and the test can run on to its end.
    static desktop::host::ServiceResult refused()
    {
        ADD_FAILURE() << "an updater operation asked the window";
        return desktop::CommandError{"refused"};
    }
};

class UpdaterOperationsTest : public UpdateChannelFixture
{
protected:
    // Runs the operation as the program does, off the calling thread, and waits for its one answer.
    CommandReply call(std::string_view name, std::string const& args)
    {
        // The promise takes a single value, so an operation must reply exactly once. The reply may
        // come from another thread, and the future hands it back to this one.
        auto answer = std::promise<CommandReply>{};
        auto answered = answer.get_future();
        table_.run(context_, name, args, [&answer](CommandReply reply) { answer.set_value(std::move(reply)); });
        // A lost reply becomes a failed test after 30 seconds instead of a hang.
        if (answered.wait_for(std::chrono::seconds{30}) != std::future_status::ready) {
            ADD_FAILURE() << name << " did not answer";
            return failure_reply("no answer");
        }
        return answered.get();
    }

    NoServices services_;
    desktop::host::FileScope files_{{sandbox_.path()}};
    desktop::host::HostOperationTable table_ = desktop::host::host_operation_table({});
    // This member comes last because it is built from the ones above it. The updater is made
    // before a test publishes anything, which works because the manifest is fetched only when a
    // check runs.
    desktop::host::OperationContext context_{
        services_,
        files_,
        [this](std::function<void()> work) { boost::asio::post(blocking_.executor(), std::move(work)); },
        sandbox_.path().string(),
        make_updater(),
        [this](boost::asio::awaitable<void> task) {
            // Detached means the coroutine's own outcome is dropped, so a test learns the result
            // through the reply alone.
            boost::asio::co_spawn(io_.get_executor(), std::move(task), boost::asio::detached);
        }};
};

TEST_F(UpdaterOperationsTest, CheckAnswersTheFoundReleaseAndItsHandleInstallsIt)
{
    publish_package("1.1.0");
    publish_manifest(manifest_for("1.1.0"));

    auto const found = call("host:updater.check", "{}");
    ASSERT_TRUE(found.ok) << found.text;
    auto const answer = Json::parse(found.text);
    // The handle's value is not fixed by the test, so it is read from the answer and put back into
    // the expected object. The comparison still pins the other values and the exact set of fields.
    auto const handle = answer.at("handle").get<std::string>();
    EXPECT_EQ(answer, (Json{{"version", "1.1.0"},
                            {"current_version", "1.0.0"},
                            {"released_at", "2026-12-14T12:00:00Z"},
                            {"notes", "Faster queues."},
                            {"handle", handle}}));
    auto const args = Json{{"handle", handle}}.dump();
    // Installing before a download is refused, and the refusal must not use up the handle: the
    // combined operation on the next line succeeds with the same one.
    EXPECT_EQ(call("host:updater.install", args), failure_reply("No update has been downloaded"));
    EXPECT_EQ(call("host:updater.download_and_install", args), success_reply("null"));
    EXPECT_EQ(fs::read_symlink(install_root_ / "current"), fs::path{"versions/1.1.0"});
}

TEST_F(UpdaterOperationsTest, DownloadThenInstallAndNoNewerRelease)
{
    publish_package("1.1.0");
    publish_manifest(manifest_for("1.1.0"));
    auto const handle = Json::parse(call("host:updater.check", "{}").text).at("handle").get<std::string>();
    auto const args = Json{{"handle", handle}}.dump();
    EXPECT_EQ(call("host:updater.download", args), success_reply("null"));
    EXPECT_EQ(call("host:updater.install", args), success_reply("null"));
    EXPECT_EQ(fs::read_symlink(install_root_ / "current"), fs::path{"versions/1.1.0"});

    // The updater's running version stays "1.0.0" although the link now points to 1.1.0, so a
    // manifest for 1.0.0 is not newer and the check answers null. The package details in it are
    // those of 1.1.0, which does not matter because nothing is downloaded.
    publish_manifest(manifest_for("1.0.0"));
    EXPECT_EQ(call("host:updater.check", "{}"), success_reply("null"));
    EXPECT_EQ(call("host:updater.download", R"({"handle":"nope"})"),
              failure_reply("No update was found under the handle \"nope\""));
}

} // namespace
} // namespace corvantile::test
