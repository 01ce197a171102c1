#pragma once

// The process-wide pipeline that log calls reach.
//
// LIFECYCLE
//   install() runs first thing in the process: it builds the pipeline from CORVANTILE_LOG and NO_COLOR, makes it
//   the default for every thread, and leaves it in place for the rest of the process (it is never destroyed, so
//   threads may log during exit). A second installation is fatal: "failed to set global default subscriber" on
//   standard error, then abort. Before installation log calls go nowhere.
//   set_forward_sink() plugs in the "backend-log" emitter once the desktop host has its application handle.
//
// TESTS AND TOOLS
//   ScopedDefault makes a pipeline the receiver of every log call while it lives, without installing it.
//   Scopes nest; no thread may still be logging when one ends.
//
// Thread safety: log calls may run on any thread at any time; install, set_forward_sink and ScopedDefault may
// race with them.

#include "core/log/log_forward_layer.hpp"
#include "core/log/pipeline.hpp"

#include <memory>

namespace corvantile::log {

static auto constexpr SecondInstallMessage = std::string_view{"failed to set global default subscriber"};

// Installs the pipeline read from the environment, writing to standard output.
void install();
void install(std::unique_ptr<Pipeline> pipeline);

// Plugs the forwarding sink into the installed pipeline; false when nothing is installed or a sink already is.
bool set_forward_sink(ForwardSink sink);

// The pipeline log calls currently reach, or nullptr.
[[nodiscard]] Pipeline const* current_pipeline() noexcept;

class ScopedDefault
{
public:
    explicit ScopedDefault(Pipeline const& pipeline) noexcept;
    ScopedDefault(ScopedDefault const&) = delete;
    ScopedDefault& operator=(ScopedDefault const&) = delete;
    ScopedDefault(ScopedDefault&&) = delete;
    ScopedDefault& operator=(ScopedDefault&&) = delete;
    ~ScopedDefault();

private:
    Pipeline const* previous_;
};

} // namespace corvantile::log
