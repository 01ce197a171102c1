/*
 * Starts the desktop shell against a fake host, once on a free data folder and once on a folder
 * another core already holds, and checks what the host and the log saw. A log capture is in place
 * before each start. Both tests release their core and stop the runtime in the body, while the
 * locals it may still use are alive.
 */
#include "apps/desktop/shell_start.hpp"

#include "core/log/install.hpp"
#include "tests/desktop/shell_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvantile::test {
namespace {

using ShellStart = ShellFixture;

bool has_line(LogCapture const& capture, std::string_view wanted)
{
    auto const lines = capture.lines_without_time();
    return std::any_of(lines.begin(), lines.end(),
                       [&](auto const& line) { return line.find(wanted) != std::string::npos; });
}

TEST_F(ShellStart, ForwarderHearsTheFirstEventOfTheCoreTasks)
{
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    auto host = std::make_shared<FakeHost>();
    auto hooks = desktop::ShellStartHooks{};
    // Emits as soon as the core tasks are started, so the host hears it only if forwarding is in
    // place by then.
    hooks.start_core_tasks = [](core::Core const& core) { core.emit_event(types::event::QueueStarted{}); };

    auto shell = run(desktop::start_shell(data_dir, context(), host, hooks));
    ASSERT_TRUE(shell) << types::to_string(shell.error());

    // The event may arrive from a worker thread, so its arrival is awaited before element 0 is
    // read.
    ASSERT_TRUE(host->wait_for_events(1));
    EXPECT_EQ(host->events()[0].name, "queue-started");
    auto const settings = host->call("get_settings", "{}");
    EXPECT_TRUE(settings.ok) << settings.text;
    EXPECT_NE(settings.text.find(R"("browser_integration_port":7899)"), std::string::npos) << "the started core's";
    EXPECT_TRUE(has_line(capture, "INFO corvantile_downloader_lib: Corvantile Downloader initialized successfully"));

    // The order matters: commands are unbound first so that none reaches a stopping shell, and
    // stop_shell is a coroutine that needs the runtime, which therefore stops last.
    host->bind_commands(nullptr);
    run(desktop::stop_shell(*shell));
    shell = {};
    runtime.stop();
}

TEST_F(ShellStart, CoreThatCannotStartStartsNothing)
{
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    // This core keeps the data folder for the whole test, which is what makes the second start on
    // the same folder fail.
    auto holder = run(core::core_init(data_dir, context()));
    ASSERT_TRUE(holder) << types::to_string(holder.error());
    auto host = std::make_shared<FakeHost>();
    auto hooks = desktop::ShellStartHooks{};
    auto tasks_started = false;
    hooks.start_core_tasks = [&tasks_started](core::Core const&) { tasks_started = true; };

    auto shell = run(desktop::start_shell(data_dir, context(), host, hooks));

    ASSERT_FALSE(shell);
    // The expected line is built from the returned error, so the log and the caller must be told
    // the same reason.
    EXPECT_TRUE(has_line(capture, "ERROR corvantile_downloader_lib: Failed to initialize Corvantile Downloader: " +
                                      types::to_string(shell.error())));
    EXPECT_FALSE(tasks_started);
    EXPECT_THROW(host->call("get_settings", "{}"), std::logic_error); // no dispatcher was bound
    holder = {};
    runtime.stop();
}

} // namespace
} // namespace corvantile::test
