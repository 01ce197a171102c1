/*
 * Sorts a start's command-line arguments into lists by how each one begins, then acts on those
 * lists in the running program. Sorting only builds a value, so it needs no host; acting logs the
 * ignored arguments first, hands over the program's own links next and asks for a download dialog
 * last. Failures to open a dialog are logged and go no further, because the caller gets no result.
 */
#include "apps/desktop/program/operations/start_links.hpp"

#include "apps/desktop/browser_server/dialog_payloads.hpp"
#include "apps/desktop/browser_server/dialog_routes.hpp"
#include "apps/desktop/deep_links.hpp"
#include "apps/desktop/download_dialog.hpp"
#include "core/log/excerpt.hpp"
#include "core/log/log.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace corvantile::desktop::host {
namespace {

auto constexpr OwnScheme = std::string_view{"corvantile-downloader:"};
auto constexpr LogTarget = std::string_view{"corvantile_downloader::host"};

bool is_web_link(std::string_view argument)
{
    return argument.starts_with("http://") || argument.starts_with("https://");
}

} // namespace

StartLinks start_links(std::span<std::string const> arguments)
{
    auto links = StartLinks{};
    for (auto const& argument : arguments) {
        if (argument.starts_with(OwnScheme)) {
            links.deep_links.push_back(argument);
        } else if (is_web_link(argument)) {
            links.web_links.push_back(argument);
        } else if (!argument.starts_with('-')) {
            // An empty argument has no leading '-' and is recorded here too; options enter none of
            // the lists.
            links.ignored.push_back(argument);
        }
    }
    return links;
}

void apply_start_links(Host& app, StartLinks const& links)
{
    for (auto const& argument : links.ignored) {
        CV_LOG_INFO(LogTarget, "Ignoring start argument {}: neither a web link nor a corvantile-downloader link",
                    log::excerpt(argument));
    }
    if (!links.deep_links.empty()) {
        // Command-line bytes need not be UTF-8, and dump() throws on such text by default;
        // `replace` writes U+FFFD for the bad bytes instead.
        handle_deep_link(
            app, nlohmann::json(links.deep_links).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    if (links.web_links.size() == 1) {
        if (auto const opened = open_download_dialog(app, links.web_links.front()); !opened) {
            CV_LOG_WARN(LogTarget, "Cannot open the new-download dialog for a start's link: {}", opened.error().text);
        }
    } else if (links.web_links.size() > 1) {
        browser::show_main_window(app);
        if (auto const emitted = app.emit(browser::BatchDownloadDialogEvent, browser::batch_payload(links.web_links));
            !emitted) {
            CV_LOG_WARN(LogTarget, "Cannot ask for the batch download dialog: {}", emitted.error().message);
        }
    }
}

} // namespace corvantile::desktop::host
