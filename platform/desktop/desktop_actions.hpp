#pragma once

#include "platform/desktop/action_result.hpp"
#include "platform/desktop/dbus_client.hpp"
#include "platform/desktop/process_launcher.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvantile::platform {

// The program that opens files and folders, and how long its end is awaited.
struct Opener
{
    std::string program = "xdg-open";
    // Long enough for xdg-open to find no application and say so on a loaded machine.
    std::chrono::milliseconds settle_time = std::chrono::seconds(5);
};

// DesktopActions: what the program asks of the Linux desktop, and how.
//
//   open a file or folder      xdg-open PATH (an argument vector; no shell ever reads the path), and its end
//                              awaited for Opener::settle_time: a failed opener answers why (exit_reason)
//   show a file in its folder  FileManager1.ShowItems([URI], "") on the session bus; when that call fails,
//                              xdg-open on the folder that holds it
//   sleep, hibernate           logind's Manager.Suspend(false) and Manager.Hibernate(false) on the system bus
//   power off                  logind's Manager.ScheduleShutdown("poweroff", now + PowerOffDelay): logind
//                              carries it out, so it happens even when this process has ended by then
//   run a command              sh -c COMMAND: running the user's command line is the point of this action
//
// The opener is awaited because it is the only one to know that no application takes the file; some openers run
// the application to its end themselves, so one still running after the settle time counts as a success. Other
// programs are started and not waited for; D-Bus calls answer once the service has replied. Every way out goes
// through the launcher and the D-Bus client given at construction, so tests pass recording fakes.
//
// Thread safety: every member may be called from any thread.
class DesktopActions
{
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // Time for the user to save their work, or to cancel with `shutdown -c`.
    static auto constexpr PowerOffDelay = std::chrono::seconds(30);

    DesktopActions(std::shared_ptr<ProcessLauncher> launcher,
                   std::shared_ptr<DbusClient> dbus,
                   WallClock now = &std::chrono::system_clock::now,
                   Opener opener = {});

    // Opens `path` with the desktop's default program for it; answers once the opener has ended or has run for
    // the settle time.
    [[nodiscard]] boost::asio::awaitable<ActionResult> open_path(std::filesystem::path path) const;

    // Opens the folder that holds `path` with `path` selected.
    [[nodiscard]] boost::asio::awaitable<ActionResult> show_item(std::filesystem::path path) const;

    [[nodiscard]] boost::asio::awaitable<ActionResult> suspend() const;
    [[nodiscard]] boost::asio::awaitable<ActionResult> hibernate() const;
    [[nodiscard]] boost::asio::awaitable<ActionResult> schedule_power_off() const;

    // Starts `sh -c command`.
    [[nodiscard]] ActionResult run_shell_command(std::string const& command) const;

private:
    std::shared_ptr<ProcessLauncher> launcher_;
    std::shared_ptr<DbusClient> dbus_;
    WallClock now_;
    Opener opener_;
};

// Why an opener (xdg-open's exit codes) that ended with `status` failed; none when it succeeded.
[[nodiscard]] std::optional<std::string> opener_failure(ExitStatus status);

// The `file://` URI of an absolute path: every byte outside the unreserved characters and "/" percent-encoded.
[[nodiscard]] std::string file_uri(std::filesystem::path const& absolute_path);

// The process's desktop actions on the real desktop, made on first use and shared from then on.
[[nodiscard]] std::shared_ptr<DesktopActions> system_desktop_actions();

// Makes `actions` the process's desktop actions from now on. Test programs install recording fakes before their
// first test, so that nothing they run can open a window or suspend or power off the machine.
void replace_system_desktop_actions(std::shared_ptr<DesktopActions> actions);

} // namespace corvantile::platform
