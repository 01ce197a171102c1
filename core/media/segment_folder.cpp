/*
 * Keeps a download's finished segments on disk and works out on the next run which of them can be
 * kept. open() reads the ledger, removes what does not belong, checks the listed sizes against the
 * files and leaves the ledger open for appending. After that, complete() moves one segment at a
 * time from its ".part" name to its final one and records it. The list of byte counts in memory
 * mirrors the ledger entries that passed the check, and the object owns the ledger's descriptor
 * until it is destroyed or moved from.
 */
#include "core/media/segment_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>
#include <utility>

namespace corvantile::media {

namespace fs = std::filesystem;

namespace {

auto constexpr PartSuffix = std::string_view{".part"};

types::CoreError system_error(int error)
{
    return types::CoreError::io(std::error_code{error, std::system_category()});
}

// The ledger's lines after the first: the byte count of each index, the last line of an index winning.
std::vector<std::optional<std::uint64_t>> read_ledger(std::istream& in, std::size_t segment_count)
{
    auto sizes = std::vector<std::optional<std::uint64_t>>(segment_count);
    auto line = std::string{};
    while (std::getline(in, line)) {
        auto const space = line.find(' ');
        auto index = std::size_t{};
        auto bytes = std::uint64_t{};
        auto const* const end = line.data() + line.size();
        // Both numbers must reach exactly to their delimiter. A line cut off before its space is
        // passed over; one cut inside the byte count, "12 40" for "12 4096", gets through here and
        // is caught by the size check in open().
        if (space == std::string::npos ||
            std::from_chars(line.data(), line.data() + space, index).ptr != line.data() + space ||
            std::from_chars(line.data() + space + 1, end, bytes).ptr != end || index >= segment_count) {
            continue;
        }
        sizes[index] = bytes;
    }
    return sizes;
}

// Removes every entry of the folder for which `keep` (given the entry's name) is false.
template<class Keep>
types::Result<void> remove_entries(fs::path const& folder, Keep keep)
{
    auto error = std::error_code{};
    for (auto const& entry : fs::directory_iterator{folder, error}) {
        if (!keep(entry.path().filename().string())) {
            fs::remove_all(entry.path(), error);
            if (error) {
                return types::CoreError::io(error);
            }
        }
    }
    // A folder that cannot be listed gives a loop without entries, so its error shows up here.
    if (error) {
        return types::CoreError::io(error);
    }
    return {};
}

// Empties the folder: every file of another variant or of an unknown one goes.
types::Result<void> clear_folder(fs::path const& folder)
{
    return remove_entries(folder, [](std::string const&) { return false; });
}

// "seg_{digits}.ts": a complete segment's name.
bool is_segment_name(std::string_view name)
{
    auto constexpr Prefix = std::string_view{"seg_"};
    auto constexpr Suffix = std::string_view{".ts"};
    // The length test demands at least one digit ("seg_.ts" fails) and keeps the subtraction below
    // from wrapping. "seg_000001.ts.part" fails on its suffix.
    if (name.size() <= Prefix.size() + Suffix.size() || !name.starts_with(Prefix) || !name.ends_with(Suffix)) {
        return false;
    }
    auto const digits = name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// Removes what an earlier run left beside its complete segments and the ledger: ".part" files, a join's hidden
// file or joined stream, the live converter's FIFO and output.
types::Result<void> remove_leftovers(fs::path const& folder)
{
    return remove_entries(
        folder, [](std::string const& name) { return name == SegmentFolder::LedgerName || is_segment_name(name); });
}

// One write() may take only part of the text, so the rest is offered again until nothing is left;
// a call interrupted by a signal is repeated.
types::Result<void> write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        auto const written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_error(errno);
        }
        // No progress and no error: reported as an I/O error, since trying again could loop
        // forever.
        if (written == 0) {
            return system_error(EIO);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace

fs::path SegmentFolder::folder_for(fs::path const& output, types::Uuid const& id)
{
    // A bare file name has an empty parent path. The folder's name depends on the id and not on
    // the file name, so a later run with the same id and parent finds it again.
    auto const parent = output.has_parent_path() ? output.parent_path() : fs::path{"."};
    return parent / fmt::format(".corvantile_downloader_hls_{}", types::uuid_to_string(id));
}

fs::path SegmentFolder::joined_stream_for(fs::path const& output, types::Uuid const& id)
{
    return folder_for(output, id) / JoinedStreamName;
}

std::string SegmentFolder::segment_name(std::size_t index)
{
    // Six digits are a minimum: 7 gives "seg_000007.ts", 1000000 gives "seg_1000000.ts".
    return fmt::format("seg_{:06}.ts", index);
}

types::Result<SegmentFolder> SegmentFolder::open(fs::path folder, std::string const& key, std::size_t segment_count)
{
    auto error = std::error_code{};
    fs::create_directories(folder, error);
    if (error) {
        return types::CoreError::io(error);
    }
    auto const ledger_path = folder / LedgerName;
    auto sizes = std::vector<std::optional<std::uint64_t>>(segment_count);
    auto same_variant = false;
    {
        auto in = std::ifstream{ledger_path};
        auto first = std::string{};
        // A missing or empty ledger counts as another variant. `key` must hold no line break, or
        // the first line could not equal it on the next run.
        if (in && std::getline(in, first) && first == key) {
            same_variant = true;
            sizes = read_ledger(in, segment_count);
        }
    }
    // Comes before the ledger is opened for writing, because clearing the folder deletes the
    // ledger too.
    if (auto const cleared = same_variant ? remove_leftovers(folder) : clear_folder(folder); !cleared) {
        return cleared.error();
    }
    for (auto index = std::size_t{0}; index < segment_count; ++index) {
        if (sizes[index]) {
            auto const size = fs::file_size(folder / segment_name(index), error);
            // A missing file is no failure of open(); the segment merely counts as not done. A
            // line "4 1000" beside a file of 700 bytes likewise has segment 4 fetched again.
            if (error || size != *sizes[index]) {
                sizes[index].reset();
            }
        }
    }
    auto const flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    // O_APPEND puts each line after those of earlier runs, and O_CLOEXEC closes the descriptor in
    // a child process that executes another program.
    auto const fd = ::open(ledger_path.c_str(), same_variant ? flags : flags | O_TRUNC, 0644);
    if (fd < 0) {
        return system_error(errno);
    }
    // The object takes the descriptor before the first write, so an early return below closes it.
    auto folder_state = SegmentFolder{std::move(folder), std::move(sizes), fd};
    if (!same_variant) {
        // The key has to be the first line, where the next run looks for it.
        if (auto written = write_all(fd, key + "\n"); !written) {
            return written.error();
        }
    }
    return folder_state;
}

SegmentFolder::SegmentFolder(fs::path folder, std::vector<std::optional<std::uint64_t>> done, int ledger_fd) noexcept
    : folder_(std::move(folder))
    , done_(std::move(done))
    , ledger_fd_(ledger_fd)
{}

SegmentFolder::SegmentFolder(SegmentFolder&& other) noexcept
    : folder_(std::move(other.folder_))
    , done_(std::move(other.done_))
    , ledger_fd_(std::exchange(other.ledger_fd_, -1))
{}

SegmentFolder& SegmentFolder::operator=(SegmentFolder&& other) noexcept
{
    if (this != &other) {
        // The ledger held so far is closed first; overwriting its number would leak it.
        if (ledger_fd_ >= 0) {
            ::close(ledger_fd_);
        }
        folder_ = std::move(other.folder_);
        done_ = std::move(other.done_);
        ledger_fd_ = std::exchange(other.ledger_fd_, -1);
    }
    return *this;
}

SegmentFolder::~SegmentFolder()
{
    if (ledger_fd_ >= 0) {
        ::close(ledger_fd_);
    }
}

fs::path SegmentFolder::segment_path(std::size_t index) const
{
    return folder_ / segment_name(index);
}

fs::path SegmentFolder::part_path(std::size_t index) const
{
    return folder_ / (segment_name(index) + std::string{PartSuffix});
}

std::optional<std::uint64_t> SegmentFolder::done_bytes(std::size_t index) const
{
    // An index past the end gives none.
    return index < done_.size() ? done_[index] : std::nullopt;
}

// `index` must be below the segment count given to open(), as the list is written without a check.
// The ".part" file must have its full content by now: `bytes` is recorded as given and not
// compared with it.
types::Result<void> SegmentFolder::complete(std::size_t index, std::uint64_t bytes)
{
    auto error = std::error_code{};
    // Within one folder a rename replaces an older file of that name in one step, so a
    // half-written segment does not appear under the complete name.
    fs::rename(part_path(index), segment_path(index), error);
    if (error) {
        return types::CoreError::io(error);
    }
    if (auto written = write_all(ledger_fd_, fmt::format("{} {}\n", index, bytes)); !written) {
        return written.error();
    }
    // Set last: if the ledger line fails, the file has its complete name but the segment does not
    // count as done.
    done_[index] = bytes;
    return {};
}

} // namespace corvantile::media
