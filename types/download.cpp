/*
 * Builds the initial Download record for a URL, leaving the members it does not set at their
 * defaults.
 */
#include "types/download.hpp"

namespace corvantile::types {

Download new_download(std::string url, std::filesystem::path destination, Uuid queue_id)
{
    auto download = Download{};
    download.id = new_uuid_v4();
    download.created_at = utc_now();
    auto const last_slash = url.rfind('/');
    download.filename = last_slash == std::string::npos ? url : url.substr(last_slash + 1);
    download.url = std::move(url);
    download.destination = std::move(destination);
    download.queue_id = queue_id;
    return download;
}

} // namespace corvantile::types
