#include "core/storage/queue_files.hpp"

#include "core/runtime/blocking_pool.hpp"
#include "core/storage/atomic_file.hpp"
#include "types/queue_json.hpp"
#include "types/unicode.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

namespace corvantile::storage {
namespace {

auto constexpr QueuesFolderName = std::string_view{"queues"};
auto constexpr QueueFileExtension = std::string_view{"json"};

types::Result<QueueFiles> create_queues_dir(QueueFiles files)
{
    auto error = std::error_code{};
    std::filesystem::create_directories(files.queues_dir(), error);
    if (error) {
        return types::CoreError::io(error);
    }
    return files;
}

// Whether the file system answers for `path` at all (a missing file, a refused access and the like do not).
bool has_metadata(std::filesystem::path const& path)
{
    struct stat metadata
    {};
    return ::stat(path.c_str(), &metadata) == 0;
}

// The loader reads an entry only when the text after the last "." of its name is exactly "json" and the text
// before it is not empty.
bool is_queue_file_name(std::string_view name) noexcept
{
    auto const dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == QueueFileExtension;
}

// A queue from one folder entry, or nothing when the entry is to be passed over.
std::optional<types::Queue> read_queue_entry(std::filesystem::path const& path)
{
    auto const text = read_whole_file(path);
    if (!text || !types::is_valid_utf8(*text)) {
        return std::nullopt;
    }
    auto queue = types::queue_from_text(*text);
    if (!queue) {
        return std::nullopt;
    }
    return std::move(*queue);
}

types::Result<std::vector<types::Queue>> read_queues_dir(std::filesystem::path const& queues_dir)
{
    if (!has_metadata(queues_dir)) {
        return std::vector<types::Queue>{};
    }
    auto error = std::error_code{};
    auto entries = std::filesystem::directory_iterator{queues_dir, error};
    if (error) {
        return types::CoreError::io(error);
    }
    auto queues = std::vector<types::Queue>{};
    for (; entries != std::filesystem::directory_iterator{}; entries.increment(error)) {
        auto const& path = entries->path();
        if (is_queue_file_name(path.filename().native())) {
            if (auto queue = read_queue_entry(path)) {
                queues.push_back(std::move(*queue));
            }
        }
    }
    // increment() leaves the iterator at its end when it fails, which ends the loop above.
    if (error) {
        return types::CoreError::io(error);
    }
    return queues;
}

types::Result<void> remove_queue_file(std::filesystem::path const& path)
{
    if (!has_metadata(path)) {
        return {};
    }
    if (::unlink(path.c_str()) != 0) {
        return types::CoreError::io(std::error_code{errno, std::system_category()});
    }
    return {};
}

} // namespace

// g++ 12: named before co_await (HACKING.md), every job below.

boost::asio::awaitable<types::Result<QueueFiles>> QueueFiles::create(runtime::BlockingPool& pool,
                                                                     std::filesystem::path data_dir)
{
    auto job = [files = QueueFiles{pool, std::move(data_dir)}] { return create_queues_dir(files); };
    co_return co_await runtime::blocking(pool, std::move(job));
}

std::filesystem::path QueueFiles::queues_dir() const
{
    return data_dir_ / QueuesFolderName;
}

std::filesystem::path QueueFiles::queue_file_path(types::Uuid const& id) const
{
    return queues_dir() / (types::uuid_to_string(id) + "." + std::string{QueueFileExtension});
}

boost::asio::awaitable<types::Result<std::vector<types::Queue>>> load_queue_files(QueueFiles files)
{
    auto job = [dir = files.queues_dir()] { return read_queues_dir(dir); };
    co_return co_await runtime::blocking(files.pool(), std::move(job));
}

boost::asio::awaitable<types::Result<void>> save_queue_file(QueueFiles files, types::Queue queue)
{
    auto job = [path = files.queue_file_path(queue.id), text = types::queue_to_file_text(queue)] {
        return replace_file_atomically(path, text);
    };
    co_return co_await runtime::blocking(files.pool(), std::move(job));
}

boost::asio::awaitable<types::Result<void>> delete_queue_file(QueueFiles files, types::Uuid id)
{
    auto job = [path = files.queue_file_path(id)] { return remove_queue_file(path); };
    co_return co_await runtime::blocking(files.pool(), std::move(job));
}

} // namespace corvantile::storage
