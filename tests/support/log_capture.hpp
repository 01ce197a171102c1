#pragma once

#include "core/log/install.hpp"
#include "core/log/pipeline.hpp"

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::test {

struct ForwardedEvent
{
    std::string name;
    nlohmann::json payload;
};

// A pipeline whose console lines and forwarded events are kept for inspection; lines may come from any thread.
class LogCapture
{
public:
    explicit LogCapture(std::string_view filter, bool ansi_colours = false)
        : pipeline_{log::parse_log_filter(filter), ansi_colours, [this](std::string_view line) { on_line(line); }}
    {}

    [[nodiscard]] log::Pipeline& pipeline() noexcept { return pipeline_; }

    // Plugs a sink that records every event and answers `succeed`.
    bool plug_sink(bool succeed = true)
    {
        return pipeline_.set_forward_sink([this, succeed](std::string_view name, nlohmann::json const& payload) {
            auto const lock = std::scoped_lock{mutex_};
            events_.push_back({std::string{name}, payload});
            lines_when_forwarded_.push_back(lines_.size());
            return succeed;
        });
    }

    [[nodiscard]] std::vector<std::string> lines() const
    {
        auto const lock = std::scoped_lock{mutex_};
        return lines_;
    }

    [[nodiscard]] std::vector<ForwardedEvent> events() const
    {
        auto const lock = std::scoped_lock{mutex_};
        return events_;
    }

    // How many console lines had been written when each event was forwarded.
    [[nodiscard]] std::vector<std::size_t> lines_when_forwarded() const
    {
        auto const lock = std::scoped_lock{mutex_};
        return lines_when_forwarded_;
    }

    // The console lines without their time stamp, e.g. " INFO target: message\n".
    [[nodiscard]] std::vector<std::string> lines_without_time() const
    {
        auto result = std::vector<std::string>{};
        for (auto const& line : lines()) {
            result.push_back(line.substr(line.find(' ') + 1));
        }
        return result;
    }

private:
    void on_line(std::string_view line)
    {
        auto const lock = std::scoped_lock{mutex_};
        lines_.emplace_back(line);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<ForwardedEvent> events_;
    std::vector<std::size_t> lines_when_forwarded_;
    log::Pipeline pipeline_;
};

} // namespace corvantile::test
