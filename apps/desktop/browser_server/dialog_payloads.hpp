#pragma once

// The payloads with which the browser extension's hand-over routes ask the page to open a dialog.
//
// Every object lists its keys in ascending byte order and writes an absent value as null. The texts of a
// request are passed on unchecked: the user sees them in the dialog and decides there.
//
// Thread safety: pure functions.

#include "types/browser_requests.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::desktop::browser {

inline auto constexpr BatchDownloadDialogEvent = std::string_view{"show-batch-download-dialog"};

// For /api/show-dialog: cookies, filename, media_master_url and media_protocol (set when the link's path names
// an HLS playlist or a DASH manifest), referrer, url.
[[nodiscard]] std::string show_dialog_payload(types::ShowDialogRequest const& request);

// For /api/show-dialog/batch with one link: referrer, url.
[[nodiscard]] std::string single_link_payload(std::string const& url, std::optional<std::string> const& referrer);

// For /api/show-dialog/batch with two links or more: the links in order.
[[nodiscard]] std::string batch_payload(std::vector<std::string> const& urls);

// For /api/media/download.
[[nodiscard]] std::string media_dialog_payload(types::MediaDownloadRequest const& request);

// The link the media dialog proposes: the chosen variant's for direct media with an index in range, else the
// master link.
[[nodiscard]] std::string const& proposed_media_url(types::MediaDownloadRequest const& request);

// The file name the media dialog proposes: the extension's name unless it only names a playlist, else the page
// title made safe ("video" when that leaves nothing or more than 200 bytes), else none.
[[nodiscard]] std::optional<std::string> proposed_media_filename(types::MediaDownloadRequest const& request);

} // namespace corvantile::desktop::browser
