/*
 * Binds the generic JSON code to Download, its segments and its status; the field tables and the
 * status's word table decide the keys and words.
 */
#include "types/download_json.hpp"

#include "types/download_fields.hpp"
#include "types/json/record_json.hpp"

namespace corvantile::types {

WriteResult<std::string> download_to_json(Download const& download)
{
    return json::write_direct_text(download);
}

WriteResult<std::string> downloads_to_json(std::vector<Download> const& downloads)
{
    // One destination that is not valid UTF-8 fails the whole list, not just its own element.
    return json::write_direct_text(downloads);
}

WriteResult<nlohmann::json> download_to_value(Download const& download)
{
    // Keys come out sorted here, so category_id precedes id although the field table starts with
    // id.
    return json::write_sorted_value(download);
}

ReadResult<Download> download_from_value(nlohmann::json const& value)
{
    return json::read_from_value<Download>(value);
}

ReadResult<DownloadStatus> download_status_from_value(nlohmann::json const& value)
{
    return json::read_from_value<DownloadStatus>(value);
}

ReadResult<std::vector<Segment>> segments_from_value(nlohmann::json const& value)
{
    return json::read_from_value<std::vector<Segment>>(value);
}

} // namespace corvantile::types
