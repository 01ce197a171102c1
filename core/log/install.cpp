/*
 * Holds the process-wide pointers through which log calls find their pipeline. `installed` is set
 * once and keeps its value, while `current` is what calls use and what ScopedDefault redirects for
 * a time. Both ways of changing `current` go through make_current, which also advances the
 * generation so that call sites drop their cached decisions.
 */
#include "core/log/install.hpp"

#include "core/log/log.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace corvantile::log {

namespace detail {

constinit std::atomic<std::uint64_t> pipeline_generation{1};

} // namespace detail

namespace {

constinit std::atomic<Pipeline const*> current{nullptr};
constinit std::atomic<Pipeline*> installed{nullptr};

// The pointer is published before the generation moves on, so a call site that sees the new generation also
// sees the new pipeline.
void make_current(Pipeline const* pipeline) noexcept
{
    current.store(pipeline, std::memory_order_release);
    detail::pipeline_generation.fetch_add(1, std::memory_order_acq_rel);
}

[[noreturn]] void fail_fast(std::string_view message) noexcept
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

} // namespace

void install()
{
    install(Pipeline::from_environment(stdout_writer()));
}

void install(std::unique_ptr<Pipeline> pipeline)
{
    Pipeline* expected = nullptr;
    // Ownership is given up only after the exchange succeeds, and of several racing callers just
    // one can succeed.
    if (!installed.compare_exchange_strong(expected, pipeline.get(), std::memory_order_acq_rel)) {
        fail_fast(SecondInstallMessage);
    }
    // Never destroyed: threads may still log while the process exits.
    make_current(pipeline.release());
}

bool set_forward_sink(ForwardSink sink)
{
    auto* const pipeline = installed.load(std::memory_order_acquire);
    return pipeline != nullptr && pipeline->set_forward_sink(std::move(sink));
}

Pipeline const* current_pipeline() noexcept
{
    return current.load(std::memory_order_acquire);
}

ScopedDefault::ScopedDefault(Pipeline const& pipeline) noexcept
    : previous_{current_pipeline()}
{
    make_current(&pipeline);
}

ScopedDefault::~ScopedDefault()
{
    // With no previous pipeline, one installed during the scope takes over here instead of being
    // lost.
    make_current(previous_ != nullptr ? previous_ : installed.load(std::memory_order_acquire));
}

bool CallSite::refresh_interest() const noexcept
{
    // The generation is read before the pipeline. If the pipeline changes in between, the decision
    // is stored under the old generation and the next call asks again; the reverse order could tag
    // an outdated decision as current.
    auto const generation = detail::pipeline_generation.load(std::memory_order_acquire);
    auto const* const pipeline = current_pipeline();
    auto const enabled = pipeline != nullptr && pipeline->enabled(metadata_.level, metadata_.target);
    // Under generation 3, an admitted call stores 7 and a rejected one 6.
    interest_.store((generation << 1U) | (enabled ? 1U : 0U), std::memory_order_relaxed);
    return enabled;
}

void detail::dispatch(Metadata const& metadata, std::span<Field const> fields) noexcept
{
    if (auto const* const pipeline = current_pipeline()) {
        pipeline->forward_log_event(Record{metadata, fields});
    }
}

} // namespace corvantile::log
