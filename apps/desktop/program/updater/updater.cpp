/*
 * Carries an update through check, download and install, linked by a handle. A check fetches the
 * manifest and its signature, and if the version is newer than the running one, stores the
 * manifest under a new handle. A download looks up the handle, fetches and verifies the package
 * and records its path there; an install needs that path and drops the entry once it succeeds. The
 * map of entries and the handle counter are shared state under one mutex, which is held only for
 * short accesses and not across a fetch or an install.
 */
#include "apps/desktop/program/updater/updater.hpp"

#include "apps/desktop/program/updater/staged_install.hpp"
#include "types/time.hpp"

#include <fmt/format.h>

#include <system_error>
#include <utility>

namespace corvantile::updater {

namespace {

namespace fs = std::filesystem;

UpdateError not_found(std::string const& handle)
{
    return UpdateError{fmt::format("No update was found under the handle \"{}\"", handle)};
}

// Deletes a package file unless it passed its checks.
class DeleteUnlessKept
{
public:
    // Must be created before the download starts, so that a partly written file is removed on
    // every failure, including a failed verification.
    explicit DeleteUnlessKept(fs::path path)
        : path_(std::move(path))
    {}
    DeleteUnlessKept(DeleteUnlessKept const&) = delete;
    DeleteUnlessKept& operator=(DeleteUnlessKept const&) = delete;
    DeleteUnlessKept(DeleteUnlessKept&&) = delete;
    DeleteUnlessKept& operator=(DeleteUnlessKept&&) = delete;
    ~DeleteUnlessKept()
    {
        if (!path_.empty()) {
            auto ignored = std::error_code{};
            fs::remove(path_, ignored);
        }
    }

    void keep() { path_.clear(); }

private:
    fs::path path_;
};

// Sets the mode even when the folder already exists, leaving access to the owner alone. Parent
// folders created on the way keep their default permissions.
UpdateResult<void> make_private_folder(fs::path const& folder)
{
    auto error = std::error_code{};
    fs::create_directories(folder, error);
    if (!error) {
        fs::permissions(folder, fs::perms::owner_all, error);
    }
    if (error) {
        return UpdateError{fmt::format("The update could not be downloaded: the folder {} could not be made: {}",
                                       folder.string(), error.message())};
    }
    return {};
}

} // namespace

Updater::Updater(UpdaterSetup setup, Fetcher fetch)
    : setup_(std::move(setup))
    , fetch_(std::move(fetch))
{}

// Both requests of a check share one deadline, so time spent on the manifest is taken from the
// signature. With a 10 s limit, for example, a manifest that took 4 s would leave 6 s.
boost::asio::awaitable<UpdateResult<std::string>>
Updater::fetch_for_check(std::string url, std::string_view what, std::chrono::steady_clock::time_point deadline)
{
    auto const left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The remaining time can be zero or negative by now; it is raised to 1 ms so that the request
    // still carries a positive limit.
    auto request = core::HttpsFetch{.url = std::move(url),
                                    .max_bytes = ManifestLimitBytes,
                                    .time_limit = std::max(left, std::chrono::milliseconds{1})};
    auto fetched = co_await fetch_(std::move(request));
    if (fetched) {
        co_return UpdateResult<std::string>{boost::system::in_place_value, std::move(*fetched)};
    }
    if (std::holds_alternative<types::CoreError::Timeout>(fetched.error().value())) {
        co_return UpdateError{fmt::format("The update check timed out: no answer from the update server within {} s",
                                          CheckTimeLimit.count())};
    }
    co_return UpdateError{fmt::format("The {} could not be downloaded: {}", what, types::to_string(fetched.error()))};
}

boost::asio::awaitable<UpdateResult<std::optional<FoundUpdate>>> Updater::check()
{
    if (!setup_.channel) {
        co_return setup_.channel.error();
    }
    auto const& channel = *setup_.channel;
    auto const deadline = std::chrono::steady_clock::now() + CheckTimeLimit;
    auto manifest_text = co_await fetch_for_check(channel.endpoint, "update manifest", deadline);
    if (!manifest_text) {
        co_return manifest_text.error();
    }
    auto signature = co_await fetch_for_check(channel.endpoint + ".minisig", "update manifest's signature", deadline);
    if (!signature) {
        co_return signature.error();
    }
    // Nothing from the manifest is used until this call has succeeded with the channel's key and
    // the fetched signature.
    auto manifest = read_manifest(channel.key, *manifest_text, *signature);
    if (!manifest) {
        co_return manifest.error();
    }
    auto const running = Semver::parse(setup_.running_version);
    // An equal or older version is a successful check with no update. If the running version can't
    // be parsed, the comparison is skipped and the manifest's version is offered.
    if (running && manifest->version <= *running) {
        co_return std::optional<FoundUpdate>{};
    }
    auto found = FoundUpdate{.handle = {},
                             .version = manifest->version_text,
                             .current_version = setup_.running_version,
                             .released_at = types::format_utc_time(manifest->released_at),
                             .notes = manifest->notes};
    // Locked only after the last co_await, so the coroutine never suspends while holding the
    // mutex. The number and the entry are added under the same lock, giving each check its own
    // handle.
    auto const lock = std::scoped_lock{mutex_};
    found.handle = std::to_string(next_handle_++);
    kept_.emplace(found.handle, Kept{std::move(*manifest), std::nullopt});
    co_return found;
}

// Returns a copy, so callers can work on it for a long time after the lock is released, whatever
// happens to the map meanwhile.
UpdateResult<Updater::Kept> Updater::kept(std::string const& handle) const
{
    if (!setup_.channel) {
        return setup_.channel.error();
    }
    auto const lock = std::scoped_lock{mutex_};
    auto const found = kept_.find(handle);
    if (found == kept_.end()) {
        return not_found(handle);
    }
    return found->second;
}

// Takes the handle by value because the coroutine still needs it after suspending. Changes to the
// stored entry go through the map at the end, since `update` is a copy.
boost::asio::awaitable<UpdateResult<void>> Updater::download(std::string handle)
{
    auto update = kept(handle);
    if (!update) {
        co_return update.error();
    }
    auto const& manifest = update->manifest;
    if (auto made = make_private_folder(setup_.cache_folder); !made) {
        co_return made.error();
    }
    auto const name = fmt::format("corvantile-downloader-{}-{}.tar.gz", manifest.version_text, ThisPlatform);
    auto const part = setup_.cache_folder / (name + ".part");
    auto remove_part = DeleteUnlessKept{part};
    // The size in the manifest caps the transfer, and the body goes to the ".part" file.
    auto request = core::HttpsFetch{.url = manifest.package.url, .max_bytes = manifest.package.size, .file = part};
    auto fetched = co_await fetch_(std::move(request));
    if (!fetched) {
        co_return UpdateError{
            fmt::format("The update package could not be downloaded: {}", types::to_string(fetched.error()))};
    }
    if (auto verified = verify_package(setup_.channel->key, manifest, part); !verified) {
        co_return verified.error();
    }
    // The final name is given only after verification, so an interrupted or refused download
    // doesn't appear under it.
    auto const package = setup_.cache_folder / name;
    auto error = std::error_code{};
    fs::rename(part, package, error);
    if (error) {
        co_return UpdateError{fmt::format("The update package could not be kept: {}", error.message())};
    }
    // The ".part" name no longer exists after the rename, so the guard has nothing left to delete.
    remove_part.keep();
    auto const lock = std::scoped_lock{mutex_};
    kept_.at(handle).package = package;
    co_return UpdateResult<void>{};
}

// A failed install keeps the entry and the package file, so the same handle can be tried again
// without another download.
UpdateResult<void> Updater::install(std::string const& handle)
{
    auto update = kept(handle);
    if (!update) {
        return update.error();
    }
    if (!update->package) {
        return UpdateError{"No update has been downloaded"};
    }
    if (!setup_.install_root) {
        return UpdateError{"The update could not be installed: this program is not a per-user install"};
    }
    auto const settings = StagedInstallSettings{.root = *setup_.install_root, .search_path = setup_.search_path};
    auto installed = install_package(settings, *update->package, update->manifest.version_text);
    if (!installed) {
        return installed.error();
    }
    // The install is complete by now, so failing to delete the cached package is not reported as
    // an error.
    auto ignored = std::error_code{};
    fs::remove(*update->package, ignored);
    auto const lock = std::scoped_lock{mutex_};
    // Once erased, the handle is unknown, and a second install with it answers that no update was
    // found.
    kept_.erase(handle);
    return {};
}

} // namespace corvantile::updater
