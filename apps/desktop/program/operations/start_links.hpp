#pragma once

// The links a start of the program brings, from its command line, and what the running program does with them.
//
// RULES
//   Each argument after the program's name is one of:
//     a link of the program's own scheme ("corvantile-downloader:...")  handed to handle_deep_link, in order;
//     a plain "http://" or "https://" link                               kept for the download dialogs;
//     an option ("-..." or "--...")                                      skipped: a second start's options
//                                                                        do not change the running program;
//     anything else                                                      ignored, and logged.
//   Exactly one plain link opens the new-download dialog with it; several bring the main window forward and
//   ask the page for the batch dialog with all of them, in order.
//   The first start and every later one (single instance) are read the same way.

#include "apps/desktop/host/host.hpp"

#include <span>
#include <string>
#include <vector>

namespace corvantile::desktop::host {

struct StartLinks
{
    std::vector<std::string> deep_links;
    std::vector<std::string> web_links;
    std::vector<std::string> ignored;

    friend bool operator==(StartLinks const&, StartLinks const&) = default;
};

// `arguments` without the program's name.
[[nodiscard]] StartLinks start_links(std::span<std::string const> arguments);

// Does what the links ask of `app`, logging each ignored argument and each failure.
void apply_start_links(Host& app, StartLinks const& links);

} // namespace corvantile::desktop::host
