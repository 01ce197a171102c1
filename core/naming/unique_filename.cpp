#include "core/naming/unique_filename.hpp"

#include "core/naming/file_naming.hpp"
#include "core/naming/filename_folder.hpp"
#include "core/runtime/blocking_pool.hpp"

#include <fmt/core.h>

#include <system_error>
#include <unordered_set>
#include <utility>

namespace corvantile::naming {

namespace {

// The length of the random part of a last-resort name: the first group of a hyphenated UUID.
auto constexpr RandomSuffixChars = std::size_t{8};

// Whether the file system finds anything at `name` in `folder`, following links. The name is appended with one
// separator, never joined as a path: an absolute wanted name must not replace the folder.
bool exists_on_disk(std::filesystem::path const& folder, std::string const& name)
{
    auto const& base = folder.native();
    auto const path = base.empty() ? name : base.back() == '/' ? base + name : base + '/' + name;
    auto error = std::error_code{};
    auto const status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

std::string numbered(FilenameParts const& parts, std::size_t n)
{
    return parts.extension ? fmt::format("{} ({}).{}", parts.stem, n, *parts.extension)
                           : fmt::format("{} ({})", parts.stem, n);
}

std::string with_random_suffix(FilenameParts const& parts)
{
    auto const digits = types::uuid_to_string(types::new_uuid_v4()).substr(0, RandomSuffixChars);
    return parts.extension ? fmt::format("{}_{}.{}", parts.stem, digits, *parts.extension)
                           : fmt::format("{}_{}", parts.stem, digits);
}

} // namespace

UniqueFilenames::UniqueFilenames(runtime::BlockingPool& pool, StoredDownloadsLoader load_stored)
    : pool_(pool)
    , load_stored_(std::move(load_stored))
    , reservations_(std::make_shared<FilenameReservations>())
{}

boost::asio::awaitable<FilenameReservation> UniqueFilenames::unique_filename(std::filesystem::path folder,
                                                                             std::string wanted,
                                                                             std::optional<types::Uuid> exclude_id)
{
    auto const folder_key = filename_folder_key(folder);
    // Registered before the stored downloads are read, so that a name saved and released meanwhile stays taken.
    auto search = FilenameReservations::Search{reservations_, folder_key};

    auto stored_names = std::unordered_set<std::string>{};
    if (load_stored_) {
        auto const stored = co_await load_stored_();
        if (stored) {
            for (auto const& download : *stored) {
                if ((!exclude_id || download.id != *exclude_id) &&
                    filename_folder_key(download.destination) == folder_key) {
                    stored_names.insert(download.filename);
                }
            }
        }
    }

    auto const parts = split_file_extension(wanted);
    auto found = co_await runtime::blocking(pool_, [&]() -> std::optional<FilenameReservation> {
        for (auto n = std::size_t{0}; n <= MaxNumberedCandidates; ++n) {
            auto candidate = n == 0 ? wanted : numbered(parts, n);
            if (exists_on_disk(folder, candidate) || stored_names.count(candidate) != 0) {
                continue;
            }
            if (auto reservation = search.try_reserve(candidate)) {
                return reservation;
            }
        }
        return std::nullopt;
    });
    if (found) {
        co_return std::move(*found);
    }
    co_return search.reserve(with_random_suffix(parts));
}

} // namespace corvantile::naming
