#pragma once

#include "types/browser_requests.hpp"
#include "types/json/json_error.hpp"

#include <string_view>

namespace corvantile::types {

// Readers of the browser extension's request bodies.
//
// A body is parsed as one JSON value from its start (leading white space skipped); whatever follows that
// value is not examined. A byte-order mark is refused. A key given twice fails ("duplicate field `{}`"),
// also when its first value was null. Syntax errors are ReadErrorKind::Syntax, values that do not fit the
// record ReadErrorKind::Data; the error's path names the offending value (media.variants[0].url).

[[nodiscard]] ReadResult<MediaDownloadRequest> media_download_request_from_json(std::string_view body);
[[nodiscard]] ReadResult<ShowDialogRequest> show_dialog_request_from_json(std::string_view body);
[[nodiscard]] ReadResult<ShowBatchDialogRequest> show_batch_dialog_request_from_json(std::string_view body);

} // namespace corvantile::types
