/*
 * Turns request bodies into records by naming the record type to one generic reader, which is
 * driven by the field tables. The three readers share the FirstValue rule, so a body such as {...}
 * followed by other text still yields its record.
 */
#include "types/browser_requests_json.hpp"

#include "types/browser_requests_fields.hpp"
#include "types/json/record_json.hpp"

namespace corvantile::types {

ReadResult<MediaDownloadRequest> media_download_request_from_json(std::string_view body)
{
    return json::read_from_text<MediaDownloadRequest>(body, json::TextRule::FirstValue);
}

ReadResult<ShowDialogRequest> show_dialog_request_from_json(std::string_view body)
{
    return json::read_from_text<ShowDialogRequest>(body, json::TextRule::FirstValue);
}

ReadResult<ShowBatchDialogRequest> show_batch_dialog_request_from_json(std::string_view body)
{
    return json::read_from_text<ShowBatchDialogRequest>(body, json::TextRule::FirstValue);
}

} // namespace corvantile::types
