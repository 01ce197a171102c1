/*
 * Reads the JSON array of a batch add by passing each element to the single-request reader; the
 * first failure ends the read, so a caller gets the full list, in array order, or an error. An
 * empty array gives an empty list.
 */
#include "apps/desktop/commands/command_args.hpp"

#include "types/json/read_context.hpp"

namespace corvantile::desktop {

types::ReadResult<std::vector<types::BatchDownloadRequest>>
batch_download_requests_from_value(nlohmann::json const& value)
{
    if (!value.is_array()) {
        return types::ReadError{types::ReadErrorKind::Data, types::json::invalid_type(value, "a sequence"), {}};
    }
    auto requests = std::vector<types::BatchDownloadRequest>{};
    requests.reserve(value.size());
    for (auto const& element : value) {
        auto request = types::batch_download_request_from_value(element);
        if (!request) {
            return std::move(request).error();
        }
        requests.push_back(std::move(*request));
    }
    return requests;
}

} // namespace corvantile::desktop
