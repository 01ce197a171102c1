#pragma once

#include "apps/desktop/host/host.hpp"
#include "apps/desktop/host/windows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::test {

// WindowHost: a host with windows that writes every window request and every event into one log, so that tests
// see their order ("show main", "unminimize main", "focus main", "emit show-new-download-dialog null").
//
// Like the real host it answers window requests at once, failing only for a window it does not have, unless a
// test makes a request fail.
//
// Thread safety: every member may be called from any thread.
class WindowHost final : public desktop::host::Host, public desktop::host::AppWindows
{
public:
    explicit WindowHost(std::vector<std::string> labels = {"main"})
        : labels_(std::move(labels))
    {}

    void set_windows(std::vector<std::string> labels)
    {
        std::lock_guard lock(mutex_);
        labels_ = std::move(labels);
    }

    // From now on, `request` ("show", "unminimize", "focus", "attention" or "emit") fails with `message`.
    void fail(std::string request, std::string message)
    {
        std::lock_guard lock(mutex_);
        failures_[std::move(request)] = std::move(message);
    }

    [[nodiscard]] std::vector<std::string> log() const
    {
        std::lock_guard lock(mutex_);
        return log_;
    }

    [[nodiscard]] std::vector<std::string> window_labels() const override
    {
        std::lock_guard lock(mutex_);
        return labels_;
    }

    desktop::host::WindowResult show(std::string_view label) override { return request("show", label); }
    desktop::host::WindowResult unminimize(std::string_view label) override { return request("unminimize", label); }
    desktop::host::WindowResult set_focus(std::string_view label) override { return request("focus", label); }
    desktop::host::WindowResult request_attention(std::string_view label) override
    {
        return request("attention", label);
    }

    desktop::host::EmitResult emit(std::string_view name, std::string payload_json) override
    {
        std::lock_guard lock(mutex_);
        if (auto const failure = failures_.find("emit"); failure != failures_.end()) {
            return desktop::host::EmitError{failure->second};
        }
        log_.push_back(fmt::format("emit {} {}", name, payload_json));
        return {};
    }

    void bind_commands(std::shared_ptr<desktop::host::CommandSink> sink) override
    {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
    }

    // A command call as the page makes it; the reply once it has come.
    desktop::host::CommandReply call(std::string_view name, std::string args_json)
    {
        auto sink = std::shared_ptr<desktop::host::CommandSink>{};
        {
            std::lock_guard lock(mutex_);
            sink = sink_;
        }
        auto reply = desktop::host::dispatch_call_for_reply(*sink, name, std::move(args_json));
        if (reply.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            throw std::runtime_error("no reply in time");
        }
        return reply.get();
    }

private:
    desktop::host::WindowResult request(std::string_view what, std::string_view label)
    {
        std::lock_guard lock(mutex_);
        if (std::find(labels_.begin(), labels_.end(), label) == labels_.end()) {
            return desktop::host::WindowError{fmt::format("window not found: {}", label)};
        }
        if (auto const failure = failures_.find(std::string{what}); failure != failures_.end()) {
            return desktop::host::WindowError{failure->second};
        }
        log_.push_back(fmt::format("{} {}", what, label));
        return {};
    }

    mutable std::mutex mutex_;
    std::vector<std::string> labels_;
    std::map<std::string, std::string> failures_;
    std::vector<std::string> log_;
    std::shared_ptr<desktop::host::CommandSink> sink_;
};

} // namespace corvantile::test
