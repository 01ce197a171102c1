#pragma once

#include "apps/desktop/program/updater/manifest.hpp"
#include "apps/desktop/program/updater/update_error.hpp"
#include "apps/desktop/program/updater/update_settings.hpp"
#include "core/core.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace corvantile::updater {

// The time a version check may take, both files together: a channel that does not answer by then is reported,
// not waited for.
auto constexpr CheckTimeLimit = std::chrono::seconds{30};

// What an Updater works with; fixed for the run.
struct UpdaterSetup
{
    UpdateResult<UpdateSettings> channel;              // the build's, or why there is none
    std::string running_version;                       // this program's version text
    std::filesystem::path cache_folder;                // where packages are downloaded (made 0700 on first use)
    std::optional<std::filesystem::path> install_root; // none: this program is no per-user install
    std::string search_path;                           // where tar is found, as PATH
};

// A newer release a check found; `handle` names it in the later steps.
struct FoundUpdate
{
    std::string handle;
    std::string version; // as the manifest writes it
    std::string current_version;
    std::string released_at; // RFC 3339
    std::string notes;
};

// Updater: the program's self-update steps, check, download and install, over the core's HTTPS fetch.
//
// MODEL
//   A check fetches update.json and update.json.minisig from the channel's endpoint within CheckTimeLimit,
//   reads the manifest (manifest.hpp) and, when its version is above the running one, keeps it under a new handle.
//   A download fetches that update's package into the cache folder as a ".part" file (mode 0600, stopped at its
//   declared size), verifies it and keeps it under its final name. An install hands a downloaded package to the
//   staged install (staged_install.hpp) of this program's per-user install.
//
// RULES
//   Without a channel every step fails with the channel's error (NotConfiguredMessage in a build without update
//   settings) and nothing is sent. Only https is fetched, redirects included. A package that fails its checks is
//   deleted. Every failure is a sentence that names its cause; none changes the install.
//
// Thread safety: every member may be called from any thread; the kept updates are guarded by a mutex that no
//   wait happens under. install() blocks (it runs tar and the new program) and belongs on a blocking pool.
class Updater
{
public:
    using Fetcher = std::function<boost::asio::awaitable<types::Result<std::string>>(core::HttpsFetch)>;

    Updater(UpdaterSetup setup, Fetcher fetch);

    // The newer release the channel announces, or none.
    boost::asio::awaitable<UpdateResult<std::optional<FoundUpdate>>> check();
    boost::asio::awaitable<UpdateResult<void>> download(std::string handle);
    UpdateResult<void> install(std::string const& handle);

private:
    struct Kept
    {
        UpdateManifest manifest;
        std::optional<std::filesystem::path> package; // downloaded and verified
    };

    [[nodiscard]] UpdateResult<Kept> kept(std::string const& handle) const;
    boost::asio::awaitable<UpdateResult<std::string>>
    fetch_for_check(std::string url, std::string_view what, std::chrono::steady_clock::time_point deadline);

    UpdaterSetup setup_;
    Fetcher fetch_;
    mutable std::mutex mutex_;
    std::map<std::string, Kept> kept_; // guarded by mutex_
    std::uint64_t next_handle_ = 1;    // guarded by mutex_
};

} // namespace corvantile::updater
