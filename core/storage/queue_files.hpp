#pragma once

#include "types/core_error.hpp"
#include "types/queue.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <vector>

namespace corvantile::runtime {
class BlockingPool;
} // namespace corvantile::runtime

namespace corvantile::storage {

// QueueFiles: the queue files, one JSON file per queue in the folder "queues" of the data folder.
//
// FILES
//   "<id>.json" after the queue's identifier (36 characters, lower case), holding the queue's direct JSON form
//   indented by two spaces per level, without a final line feed. A file holds whatever queue its content says:
//   its name is never compared with the `id` inside.
//
// LOADING
//   Once, at start-up. Only entries whose name has the extension "json" exactly (case-sensitive, with a
//   non-empty stem) are read; one that cannot be read, is not UTF-8 or does not hold a queue is passed over
//   without a trace and stays on disk. Temporary files of interrupted saves end in ".tmp" and are passed over
//   too. The result keeps the order in which the file system lists the folder.
//
// SAVING
//   A save replaces the file atomically (atomic_file.hpp): after a crash or a failed write the file holds the
//   old queue or the new one, never a mix. The folder is not created by a save.
//
// Every operation does its file work on the blocking pool and logs nothing.
//
// Thread safety: a QueueFiles is an immutable value (the data folder and the pool); copies may be used from any
// thread. Saves and deletions of different queues may overlap; two saves of one queue may too, and the one
// renamed last wins whole.
class QueueFiles
{
public:
    // Creates the folder "queues" and every missing folder above it; an existing folder is success.
    [[nodiscard]] static boost::asio::awaitable<types::Result<QueueFiles>> create(runtime::BlockingPool& pool,
                                                                                  std::filesystem::path data_dir);

    [[nodiscard]] std::filesystem::path const& data_dir() const noexcept { return data_dir_; }
    [[nodiscard]] std::filesystem::path queues_dir() const;
    [[nodiscard]] std::filesystem::path queue_file_path(types::Uuid const& id) const;
    [[nodiscard]] runtime::BlockingPool& pool() const noexcept { return *pool_; }

private:
    QueueFiles(runtime::BlockingPool& pool, std::filesystem::path data_dir)
        : data_dir_{std::move(data_dir)}
        , pool_{&pool}
    {}

    std::filesystem::path data_dir_;
    runtime::BlockingPool* pool_;
};

// Every queue read from the folder; an empty list when the folder does not exist. `Io` when the folder cannot
// be listed or the listing fails part way (what was read so far is dropped).
[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<types::Queue>>> load_queue_files(QueueFiles files);

// Writes the queue's file; `Io` when it cannot be written (the folder gone, access refused, the disk full).
[[nodiscard]] boost::asio::awaitable<types::Result<void>> save_queue_file(QueueFiles files, types::Queue queue);

// Removes the queue's file; success when there is none.
[[nodiscard]] boost::asio::awaitable<types::Result<void>> delete_queue_file(QueueFiles files, types::Uuid id);

} // namespace corvantile::storage
