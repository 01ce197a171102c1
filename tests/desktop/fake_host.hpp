#pragma once

#include "apps/desktop/host/host.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvantile::test {

// An io_context run by worker threads for the length of a test, like the program's runtime.
class RuntimeThreads
{
public:
    explicit RuntimeThreads(std::size_t count = 2)
    {
        for (auto i = std::size_t{0}; i < count; ++i) {
            threads_.emplace_back([this] { io_.run(); });
        }
    }
    RuntimeThreads(RuntimeThreads const&) = delete;
    RuntimeThreads& operator=(RuntimeThreads const&) = delete;
    RuntimeThreads(RuntimeThreads&&) = delete;
    RuntimeThreads& operator=(RuntimeThreads&&) = delete;
    ~RuntimeThreads() { stop(); }

    [[nodiscard]] boost::asio::any_io_executor executor() { return io_.get_executor(); }

    // Stops the workers; coroutines still suspended are destroyed with the io_context.
    void stop()
    {
        work_.reset();
        io_.stop();
        for (auto& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
    std::vector<std::thread> threads_;
};

struct EmittedEvent
{
    std::string name;
    std::string payload;

    friend bool operator==(EmittedEvent const&, EmittedEvent const&) = default;
};

// FakeHost: records what the shell emits and drives command calls the way a window would.
//
// Thread safety: every member may be called from any thread.
class FakeHost final : public desktop::host::Host
{
public:
    // Answers an error text for the emits that should fail (by event name and payload), or nothing.
    using EmitFailure = std::function<std::optional<std::string>(std::string_view name, std::string_view payload)>;

    void fail_emits(EmitFailure failure)
    {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }

    desktop::host::EmitResult emit(std::string_view name, std::string payload_json) override
    {
        std::lock_guard lock(mutex_);
        if (failure_) {
            if (auto reason = failure_(name, payload_json)) {
                return desktop::host::EmitError{std::move(*reason)};
            }
        }
        events_.push_back(EmittedEvent{std::string{name}, std::move(payload_json)});
        changed_.notify_all();
        return {};
    }

    void bind_commands(std::shared_ptr<desktop::host::CommandSink> sink) override
    {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
    }

    // Starts a call as the page would and returns the future reply.
    std::future<desktop::host::CommandReply> call_async(std::string_view name, std::string args_json)
    {
        auto sink = std::shared_ptr<desktop::host::CommandSink>{};
        {
            std::lock_guard lock(mutex_);
            sink = sink_;
        }
        if (!sink) {
            throw std::logic_error("no command sink bound");
        }
        return desktop::host::dispatch_call_for_reply(*sink, name, std::move(args_json));
    }

    desktop::host::CommandReply call(std::string_view name, std::string args_json)
    {
        auto reply = call_async(name, std::move(args_json));
        if (reply.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            throw std::runtime_error("no reply in time");
        }
        return reply.get();
    }

    [[nodiscard]] std::vector<EmittedEvent> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

    [[nodiscard]] std::size_t event_count() const
    {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

    // Waits until at least `count` events were recorded; false when that did not happen in time.
    bool wait_for_events(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    EmitFailure failure_;
    std::vector<EmittedEvent> events_;
    std::shared_ptr<desktop::host::CommandSink> sink_;
};

} // namespace corvantile::test
