/*
 * Brings a window to the front and tells the page to open the new-download dialog.
 * open_download_dialog picks the window, sends it the requests in turn and ends with
 * emit_download_dialog, which can also be called alone to send just the event. Host errors become
 * command errors with the same text.
 */
#include "apps/desktop/download_dialog.hpp"

#include "apps/desktop/host/windows.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <vector>

namespace corvantile::desktop {

namespace {

// The dialog takes the focus: the user asked for it in this program.
auto constexpr DialogWindowRequests =
    std::array{host::WindowRequest::Show, host::WindowRequest::Unminimize, host::WindowRequest::Focus};

} // namespace

host::EmitResult emit_download_dialog(host::Host& app, std::optional<std::string> const& url)
{
    auto const payload = url ? nlohmann::json(*url) : nlohmann::json(nullptr);
    // The replace handler substitutes bytes that are not valid UTF-8, where the default one would
    // throw.
    return app.emit(NewDownloadDialogEvent, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

CommandResult<void> open_download_dialog(host::Host& app, std::optional<std::string> const& url)
{
    auto* const windows = host::windows_of(app);
    // A null `windows` yields an empty list, so the check below covers both cases and `windows` is
    // not null past it.
    auto const labels = windows != nullptr ? windows->window_labels() : std::vector<std::string>{};
    if (labels.empty()) {
        return CommandError{std::string{NoWindowsMessage}};
    }
    auto const main = std::find(labels.begin(), labels.end(), host::MainWindowLabel);
    auto const& label = main != labels.end() ? *main : labels.front();
    for (auto const request : DialogWindowRequests) {
        if (auto const done = windows->request(request, label); !done) {
            return CommandError{done.error().message};
        }
    }
    if (auto const emitted = emit_download_dialog(app, url); !emitted) {
        return CommandError{emitted.error().message};
    }
    return {};
}

} // namespace corvantile::desktop
