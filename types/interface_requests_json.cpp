/*
 * Instantiates the generic record reader for three request records, so that callers need not
 * include the templates or the field tables. No duplicate keys are known here, so even an array
 * longer than its record gives a Data error, not a Syntax one.
 */
#include "types/interface_requests_json.hpp"

#include "types/interface_requests_fields.hpp"
#include "types/json/record_json.hpp"

namespace corvantile::types {

ReadResult<ProbedInfo> probed_info_from_value(nlohmann::json const& value)
{
    return json::read_from_value<ProbedInfo>(value);
}

ReadResult<BatchDownloadRequest> batch_download_request_from_value(nlohmann::json const& value)
{
    return json::read_from_value<BatchDownloadRequest>(value);
}

ReadResult<DownloadUpdates> download_updates_from_value(nlohmann::json const& value)
{
    return json::read_from_value<DownloadUpdates>(value);
}

} // namespace corvantile::types
