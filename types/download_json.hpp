#pragma once

#include "types/download.hpp"
#include "types/json/json_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace corvantile::types {

// The JSON forms of Download, Segment and DownloadStatus.
//
// Writing fails only for a destination that is not valid UTF-8 ("path contains invalid UTF-8 characters"),
// and then yields no partial text.

// The direct form: one compact object, keys in field order, absent optionals as null (command answers).
[[nodiscard]] WriteResult<std::string> download_to_json(Download const& download);

// A compact array of direct forms.
[[nodiscard]] WriteResult<std::string> downloads_to_json(std::vector<Download> const& downloads);

// The value form: the same members in a value whose objects list keys in ascending byte order (core events,
// the export document).
[[nodiscard]] WriteResult<nlohmann::json> download_to_value(Download const& download);

// The reader of the import: an object (or the 18-element array form) from an already parsed document.
[[nodiscard]] ReadResult<Download> download_from_value(nlohmann::json const& value);

// One of the eight status words exactly, or an object whose one key is such a word with the value null.
[[nodiscard]] ReadResult<DownloadStatus> download_status_from_value(nlohmann::json const& value);

// An array of segments, each an object with its five keys or an array of its five values.
[[nodiscard]] ReadResult<std::vector<Segment>> segments_from_value(nlohmann::json const& value);

} // namespace corvantile::types
