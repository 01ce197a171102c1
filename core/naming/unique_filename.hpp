#pragma once

#include "core/naming/filename_reservation.hpp"
#include "types/core_error.hpp"
#include "types/download.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::runtime {
class BlockingPool;
}

namespace corvantile::naming {

// UniqueFilenames: gives a new download a file name that is free in its destination folder.
//
// MODEL
//   A name is taken when anything exists under it in the folder (a file, a folder, a link to something), when a
//   stored download whose destination is that folder carries it, or when another call has handed it out and its
//   caller still holds it (FilenameReservation). The wanted name is returned when it is free, else the first free
//   one of "stem (1).ext" ... "stem (999).ext" ("stem (n)" without an extension; split_file_extension decides),
//   else "stem_XXXXXXXX.ext" with eight random hexadecimal digits, untested. The wanted name is used as given:
//   callers sanitize it first.
//
// COMPARISONS
//   Folders by their components (filename_folder.hpp); stored names byte for byte, letter case included. The disk
//   answers by the file system's own rules. A file-system query that fails for any reason (a missing folder, no
//   permission) finds the name free, and stored downloads that cannot be loaded count as none: unique_filename
//   always gives a name.
//
// Thread safety: unique_filename may run any number of times at once, from any threads; all calls of one
// UniqueFilenames share its reservations. The object must outlive its calls; reservations may outlive it.
class UniqueFilenames
{
public:
    // Every stored download, or an error; unique_filename goes on without stored names on an error.
    using StoredDownloadsLoader = std::function<boost::asio::awaitable<types::Result<std::vector<types::Download>>>()>;

    // The numbered candidates tried after the wanted name: "(1)" to "(999)".
    static auto constexpr MaxNumberedCandidates = std::size_t{999};

    // `load_stored` may be empty: then only the disk and the reservations take names.
    UniqueFilenames(runtime::BlockingPool& pool, StoredDownloadsLoader load_stored);

    // A free name for `wanted` in `folder`. The download whose id is `exclude_id`, when given, does not take its
    // own stored name. Runs the file-system queries on the blocking pool.
    [[nodiscard]] boost::asio::awaitable<FilenameReservation>
    unique_filename(std::filesystem::path folder, std::string wanted, std::optional<types::Uuid> exclude_id = {});

private:
    runtime::BlockingPool& pool_;
    StoredDownloadsLoader load_stored_;
    std::shared_ptr<FilenameReservations> reservations_;
};

} // namespace corvantile::naming
