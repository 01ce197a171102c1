#pragma once

#include "types/interface_requests.hpp"
#include "types/json/json_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace corvantile::types {

// Readers of the interface's request records from already parsed command arguments (the last of repeated
// keys counts). Each takes an object or the positional array form (3, 2 and 3 elements; the array form of
// DownloadUpdates has no place for `queue_id`). A caller whose argument may be null or absent as a whole
// (`probed_info`) handles that itself.

[[nodiscard]] ReadResult<ProbedInfo> probed_info_from_value(nlohmann::json const& value);
[[nodiscard]] ReadResult<BatchDownloadRequest> batch_download_request_from_value(nlohmann::json const& value);
[[nodiscard]] ReadResult<DownloadUpdates> download_updates_from_value(nlohmann::json const& value);

} // namespace corvantile::types
