#pragma once

#include <string>
#include <vector>

namespace corvantile::test {

// One message of an event the program sends of its own (not the core's), as its sender writes it.
struct ProgramEventSample
{
    std::string event;
    std::string variant; // "" for the first form, else a name for the form ("-media", "-empty", ...)
    std::string payload; // JSON text
};

// "backend-log", "show-new-download-dialog", "show-batch-download-dialog", "menu-action", "tray-click" and
// "events-dropped" in every form they take, each written by the code that sends it (the log forwarder, the
// deep-link and popup dialog, the browser server's routes, the menus' event writers, the delivery queue), with
// fixed values.
[[nodiscard]] std::vector<ProgramEventSample> program_event_samples();

} // namespace corvantile::test
