#include "platform/desktop/desktop_actions.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace corvantile::platform {

namespace {

using namespace boost::asio::experimental::awaitable_operators;

using OpenerEnd = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, ExitStatus)>;

// Where the launcher's reaper thread and the awaiting coroutine meet. The reaper may report the end after the
// coroutine has stopped listening, even after the coroutine's io_context is gone, so it reaches the channel only
// through here: the coroutine closes the watch before it ends, and the channel, which belongs to that context, is
// destroyed on the coroutine's side while the context lives.
struct OpenerWatch
{
    std::mutex mutex;
    std::optional<OpenerEnd> end;

    void report(ExitStatus status)
    {
        auto const lock = std::lock_guard{mutex};
        if (end) {
            end->try_send(boost::system::error_code{}, status);
        }
    }

    void close()
    {
        auto const lock = std::lock_guard{mutex};
        end.reset();
    }
};

// Closes the watch however the coroutine ends, its frame destroyed unfinished included.
struct ClosesOnExit
{
    explicit ClosesOnExit(std::shared_ptr<OpenerWatch> closed)
        : watch(std::move(closed))
    {}
    ClosesOnExit(ClosesOnExit const&) = delete;
    ClosesOnExit& operator=(ClosesOnExit const&) = delete;
    ~ClosesOnExit() { watch->close(); }

    std::shared_ptr<OpenerWatch> watch;
};

auto constexpr Shell = std::string_view{"sh"};

DbusCall logind_call(std::string method, std::vector<DbusValue> arguments)
{
    return DbusCall{
        Bus::System,       "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        std::move(method), std::move(arguments)};
}

// An absolute, lexically normal form without a trailing separator. A relative path is taken from the working
// folder, as the opener would; as an absolute path it can never be read as an option or a URL.
std::filesystem::path absolute_form(std::filesystem::path const& path)
{
    auto error = std::error_code{};
    auto absolute = std::filesystem::absolute(path, error);
    if (error) {
        return path;
    }
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

bool is_unreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

std::mutex& system_actions_mutex()
{
    static auto mutex = std::mutex{};
    return mutex;
}

std::shared_ptr<DesktopActions>& system_actions_slot()
{
    static auto actions = std::shared_ptr<DesktopActions>{};
    return actions;
}

} // namespace

DesktopActions::DesktopActions(std::shared_ptr<ProcessLauncher> launcher,
                               std::shared_ptr<DbusClient> dbus,
                               WallClock now,
                               Opener opener)
    : launcher_(std::move(launcher))
    , dbus_(std::move(dbus))
    , now_(std::move(now))
    , opener_(std::move(opener))
{}

boost::asio::awaitable<ActionResult> DesktopActions::open_path(std::filesystem::path path) const
{
    auto const executor = co_await boost::asio::this_coro::executor;
    auto const watch = std::make_shared<OpenerWatch>();
    watch->end.emplace(executor, 1);
    auto const closes = ClosesOnExit{watch};
    auto started = launcher_->launch({opener_.program, absolute_form(path).string()},
                                     [watch](ExitStatus status) { watch->report(status); });
    if (!started) {
        co_return started.error();
    }
    auto timer = boost::asio::steady_timer{executor, opener_.settle_time};
    auto const first = co_await (watch->end->async_receive(boost::asio::use_awaitable) ||
                                 timer.async_wait(boost::asio::use_awaitable));
    if (first.index() != 0) {
        co_return ActionResult{}; // still running: it runs the application itself
    }
    if (auto failure = opener_failure(std::get<0>(first)); failure) {
        co_return ActionError{std::move(*failure)};
    }
    co_return ActionResult{};
}

std::optional<std::string> opener_failure(ExitStatus status)
{
    if (!status.code) {
        return "The opener was ended by a signal";
    }
    // xdg-open(1), EXIT CODES. No application for the type ends it with 3 where xdg-open looks one up itself,
    // with 4 where the desktop's own opener (gio open, kde-open) failed.
    switch (*status.code) {
    case 0:
        return std::nullopt;
    case 1:
        return "The opener did not understand its arguments";
    case 2:
        return "The file does not exist";
    case 3:
        return "No application is set to open this type of file";
    case 4:
        return "No application could open the file";
    default:
        return "The opener failed with exit code " + std::to_string(*status.code);
    }
}

boost::asio::awaitable<ActionResult> DesktopActions::show_item(std::filesystem::path path) const
{
    auto const item = absolute_form(path);
    auto call = DbusCall{Bus::Session,
                         "org.freedesktop.FileManager1",
                         "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1",
                         "ShowItems",
                         {std::vector<std::string>{file_uri(item)}, std::string{}}};
    auto const shown = co_await dbus_->call(std::move(call));
    if (shown) {
        co_return ActionResult{};
    }
    // No file manager offers the interface (or it refused): its folder, without the selection.
    co_return co_await open_path(item.parent_path());
}

boost::asio::awaitable<ActionResult> DesktopActions::suspend() const
{
    auto call = logind_call("Suspend", {false});
    co_return co_await dbus_->call(std::move(call));
}

boost::asio::awaitable<ActionResult> DesktopActions::hibernate() const
{
    auto call = logind_call("Hibernate", {false});
    co_return co_await dbus_->call(std::move(call));
}

boost::asio::awaitable<ActionResult> DesktopActions::schedule_power_off() const
{
    auto const at = std::chrono::duration_cast<std::chrono::microseconds>((now_() + PowerOffDelay).time_since_epoch());
    auto const microseconds = static_cast<std::uint64_t>(at.count());
    auto call = logind_call("ScheduleShutdown", {std::string{"poweroff"}, microseconds});
    co_return co_await dbus_->call(std::move(call));
}

ActionResult DesktopActions::run_shell_command(std::string const& command) const
{
    auto started = launcher_->launch({std::string{Shell}, "-c", command}, {});
    if (!started) {
        return started.error();
    }
    return {};
}

std::string file_uri(std::filesystem::path const& absolute_path)
{
    static auto constexpr Hex = std::string_view{"0123456789ABCDEF"};
    auto uri = std::string{"file://"};
    for (auto const character : absolute_path.native()) {
        auto const byte = static_cast<unsigned char>(character);
        if (is_unreserved(byte) || byte == '/') {
            uri += character;
        } else {
            uri += '%';
            uri += Hex[byte >> 4U];
            uri += Hex[byte & 0x0FU];
        }
    }
    return uri;
}

std::shared_ptr<DesktopActions> system_desktop_actions()
{
    std::lock_guard lock(system_actions_mutex());
    auto& actions = system_actions_slot();
    if (!actions) {
        actions = std::make_shared<DesktopActions>(std::make_shared<PosixProcessLauncher>(),
                                                   std::make_shared<GioDbusClient>());
    }
    return actions;
}

void replace_system_desktop_actions(std::shared_ptr<DesktopActions> actions)
{
    std::lock_guard lock(system_actions_mutex());
    system_actions_slot() = std::move(actions);
}

} // namespace corvantile::platform
