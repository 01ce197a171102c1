#pragma once

#include "core/core.hpp"
#include "types/core_error.hpp"
#include "types/download.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::core {

// fit_stored_filename: a stored download's name made to fit the file system before a run writes under it.
//
// WHY
//   Records stored before names were held to naming::MaxFilenameBytes (imported ones too) may carry a name the file
//   system, or the merge's hidden file beside it, cannot take: the run would fetch everything and fail only when it
//   writes the file. Such a name is cut as sanitize_filename cuts (naming::fit_filename_limits), made unique in
//   the download's folder, stored and announced (DownloadUpdated) before the run starts, and `download` takes it.
//   A name within the limits, or a download that runs now, is left alone. Errors: those of storing the record.
[[nodiscard]] boost::asio::awaitable<types::Result<void>> fit_stored_filename(Core const& core,
                                                                              types::Download& download);

} // namespace corvantile::core
