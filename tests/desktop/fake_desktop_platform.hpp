#pragma once

#include "platform/desktop/desktop_actions.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace corvantile::test {

// RecordingLauncher: records every argument vector it is asked to start and starts nothing. Each "program" ends
// at once, with exit code 0 unless told otherwise.
//
// Thread safety: every member may be called from any thread.
class RecordingLauncher final : public platform::ProcessLauncher
{
public:
    // From now on, starting `program` fails with `message`.
    void refuse(std::string program, std::string message)
    {
        std::lock_guard lock(mutex_);
        refusals_[std::move(program)] = std::move(message);
    }

    // From now on, `program` ends with `status`.
    void end_with(std::string program, platform::ExitStatus status)
    {
        std::lock_guard lock(mutex_);
        ends_[std::move(program)] = status;
    }

    [[nodiscard]] platform::ActionResultOf<platform::ProcessId> launch(std::vector<std::string> const& argv,
                                                                       ExitFn on_exit) override
    {
        auto const program = argv.empty() ? std::string{} : argv.front();
        auto status = platform::ExitStatus{0};
        auto pid = platform::ProcessId{};
        {
            std::lock_guard lock(mutex_);
            launched_.push_back(argv);
            if (auto const refused = refusals_.find(program); refused != refusals_.end()) {
                return platform::ActionError{refused->second};
            }
            if (auto const end = ends_.find(program); end != ends_.end()) {
                status = end->second;
            }
            pid = FirstPid + static_cast<platform::ProcessId>(launched_.size());
        }
        if (on_exit) {
            on_exit(status);
        }
        return pid;
    }

    [[nodiscard]] std::vector<std::vector<std::string>> launched() const
    {
        std::lock_guard lock(mutex_);
        return launched_;
    }

private:
    // Far above any real pid, so a mix-up with a real process cannot go unnoticed.
    static auto constexpr FirstPid = platform::ProcessId{1'000'000'000};

    mutable std::mutex mutex_;
    std::map<std::string, std::string> refusals_;
    std::map<std::string, platform::ExitStatus> ends_;
    std::vector<std::vector<std::string>> launched_;
};

// RecordingDbus: records every D-Bus call and answers it without any bus.
//
// Thread safety: every member may be called from any thread.
class RecordingDbus final : public platform::DbusClient
{
public:
    // From now on, calls of `method` fail with `message`.
    void refuse(std::string method, std::string message)
    {
        std::lock_guard lock(mutex_);
        refusals_[std::move(method)] = std::move(message);
    }

    [[nodiscard]] boost::asio::awaitable<platform::ActionResult> call(platform::DbusCall call) override
    {
        auto result = platform::ActionResult{};
        {
            std::lock_guard lock(mutex_);
            if (auto const refused = refusals_.find(call.method); refused != refusals_.end()) {
                result = platform::ActionError{refused->second};
            }
            calls_.push_back(std::move(call));
        }
        co_return result;
    }

    [[nodiscard]] std::vector<platform::DbusCall> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> refusals_;
    std::vector<platform::DbusCall> calls_;
};

// Desktop actions whose every way out is recorded: nothing reaches a real program or bus.
struct FakeDesktop
{
    // 2024-05-01T09:30:00Z, the time the examples show.
    static auto constexpr Now = std::chrono::system_clock::time_point{std::chrono::seconds(1'714'555'800)};

    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<RecordingDbus> dbus = std::make_shared<RecordingDbus>();
    std::shared_ptr<platform::DesktopActions> actions =
        std::make_shared<platform::DesktopActions>(launcher, dbus, [] { return Now; });
};

} // namespace corvantile::test
