/*
 * Takes links and media handed over by the browser and passes them to the page as dialog events.
 * Each handler reads the JSON body, returns at once with the ready-made refusal if that fails,
 * builds a payload and emits it through one shared helper, which also raises the main window on
 * success. The reply reports only whether the event was emitted, not what the user then does in
 * the dialog. Handlers keep no state between requests.
 */
#include "apps/desktop/browser_server/dialog_routes.hpp"

#include "apps/desktop/browser_server/api_response.hpp"
#include "apps/desktop/browser_server/dialog_payloads.hpp"
#include "apps/desktop/browser_server/json_body.hpp"
#include "apps/desktop/download_dialog.hpp"
#include "apps/desktop/host/windows.hpp"
#include "core/log/log.hpp"
#include "types/browser_requests_json.hpp"

#include <algorithm>
#include <array>

namespace corvantile::desktop::browser {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::browser_server"};

auto constexpr HandOverWindowRequests =
    std::array{host::WindowRequest::Show, host::WindowRequest::Unminimize, host::WindowRequest::RequestAttention};

// Locking the weak pointer keeps the host alive through both the emit and the window requests. If
// the host is already gone, the result is an ordinary emit error, so callers have a single failure
// path.
host::EmitResult emit(ServerState const& state, std::string_view event, std::string payload)
{
    auto const app = state.app.lock();
    if (!app) {
        return host::EmitError{std::string{NoWindowsMessage}};
    }
    auto emitted = app->emit(event, std::move(payload));
    // The window comes forward only after a successful emit, so a failure does not bring up a
    // window with no dialog asked for.
    if (emitted) {
        show_main_window(*app);
    }
    return emitted;
}

// The reply of the two link routes after an emit.
RouteReply link_dialog_reply(std::string_view event, host::EmitResult const& emitted)
{
    if (!emitted) {
        CV_LOG_ERROR(LogTarget, "Failed to emit {}: {}", event, emitted.error().message);
        return reply_of(api_failure(fmt::format("Failed to open dialog: {}", emitted.error().message)));
    }
    return reply_of(ApiResponse{});
}

} // namespace

void show_main_window(host::Host& app)
{
    // A host may offer no window access, in which case there is nothing to raise.
    auto* const windows = host::windows_of(app);
    if (windows == nullptr) {
        return;
    }
    auto const labels = windows->window_labels();
    // The label is looked up first so that no request is sent for a window that does not exist.
    if (std::find(labels.begin(), labels.end(), host::MainWindowLabel) == labels.end()) {
        return;
    }
    for (auto const request : HandOverWindowRequests) {
        // Each outcome is dropped on its own, so a failed request does not keep the later ones
        // from being sent.
        [[maybe_unused]] auto const ignored = windows->request(request, host::MainWindowLabel);
    }
}

boost::asio::awaitable<RouteReply>
handle_show_dialog(ServerState const& state, RouteRequest const& request, std::string_view /*id*/)
{
    auto body = read_json_body(request, BodyReader<types::ShowDialogRequest>{types::show_dialog_request_from_json});
    // `body` holds either the parsed request or a finished reply. This test must precede the
    // std::get below, which would throw if the reply were held.
    if (auto* const refusal = std::get_if<RouteReply>(&body)) {
        co_return std::move(*refusal);
    }
    auto const& dialog = std::get<types::ShowDialogRequest>(body);
    auto const emitted = emit(state, NewDownloadDialogEvent, show_dialog_payload(dialog));
    co_return link_dialog_reply(NewDownloadDialogEvent, emitted);
}

boost::asio::awaitable<RouteReply>
handle_show_dialog_batch(ServerState const& state, RouteRequest const& request, std::string_view /*id*/)
{
    auto body =
        read_json_body(request, BodyReader<types::ShowBatchDialogRequest>{types::show_batch_dialog_request_from_json});
    if (auto* const refusal = std::get_if<RouteReply>(&body)) {
        co_return std::move(*refusal);
    }
    auto const& batch = std::get<types::ShowBatchDialogRequest>(body);
    // Must come before the single-link case, which relies on front() having an element.
    if (batch.urls.empty()) {
        co_return reply_of(api_failure(std::string{NoUrlsMessage}));
    }
    // Exactly 10000 links still pass; 10001 are refused. This refusal is plain text with its own
    // status, unlike the empty batch, which answers with an ApiResponse.
    if (batch.urls.size() > MaxBatchDialogLinks) {
        co_return text_reply(413,
                             fmt::format("Too many links: a batch dialog takes at most {} links, the request has {}",
                                         MaxBatchDialogLinks, batch.urls.size()));
    }
    // One link opens the ordinary new-download dialog, whose payload can also carry the referrer.
    if (batch.urls.size() == 1) {
        auto const emitted =
            emit(state, NewDownloadDialogEvent, single_link_payload(batch.urls.front(), batch.referrer));
        co_return link_dialog_reply(NewDownloadDialogEvent, emitted);
    }
    auto const emitted = emit(state, BatchDownloadDialogEvent, batch_payload(batch.urls));
    co_return link_dialog_reply(BatchDownloadDialogEvent, emitted);
}

boost::asio::awaitable<RouteReply>
handle_media_download(ServerState const& state, RouteRequest const& request, std::string_view /*id*/)
{
    auto body =
        read_json_body(request, BodyReader<types::MediaDownloadRequest>{types::media_download_request_from_json});
    if (auto* const refusal = std::get_if<RouteReply>(&body)) {
        co_return std::move(*refusal);
    }
    auto const emitted =
        emit(state, NewDownloadDialogEvent, media_dialog_payload(std::get<types::MediaDownloadRequest>(body)));
    // Replies are built here and not by link_dialog_reply because this route's answer has the
    // extra `download_id` key.
    if (!emitted) {
        co_return reply_of(
            MediaDownloadResponse{false, fmt::format("Failed to open download dialog: {}", emitted.error().message)});
    }
    co_return reply_of(MediaDownloadResponse{});
}

} // namespace corvantile::desktop::browser
