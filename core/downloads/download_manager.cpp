#include "core/downloads/download_manager.hpp"

#include "core/downloads/scratch_dir.hpp"
#include "core/engine/download_control.hpp"
#include "core/engine/download_task.hpp"
#include "core/log/log.hpp"
#include "core/runtime/spawn.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/scratch_folders.hpp"
#include "types/debug_form.hpp"

#include <exception>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::engine::manager"};

// The bytes a start counts as done: the segments' when they have any, else the record's own count.
std::uint64_t bytes_done(types::Download const& download)
{
    auto sum = std::uint64_t{0};
    for (auto const& segment : download.segments) {
        sum += segment.downloaded;
    }
    return sum != 0 ? sum : download.downloaded;
}

engine::RateLimiter make_limiter(runtime::Clock& clock, SpeedLimit speed_limit)
{
    if (speed_limit) {
        CV_LOG_INFO(LogTarget, "Setting rate limiter to {} bytes/sec", *speed_limit);
        return engine::RateLimiter::create(clock, *speed_limit);
    }
    CV_LOG_INFO(LogTarget, "No speed limit - using unlimited rate limiter");
    return engine::RateLimiter::unlimited(clock);
}

// The body of a download's task: waits for the download's previous run, runs this one to its end (which it
// records itself), then takes its own entry out of the registry, if the entry still names it, and reports its
// end to whoever waits for it.
boost::asio::awaitable<void> run_and_unregister(engine::DownloadTask task,
                                                std::shared_ptr<DownloadRegistry> registry,
                                                types::Uuid id,
                                                std::uint64_t generation,
                                                std::shared_ptr<RunEnd> previous,
                                                std::shared_ptr<RunEnd> end)
{
    auto failure = std::exception_ptr{};
    try {
        if (previous) {
            co_await previous->wait(); // two runs never write the same part files
        }
        [[maybe_unused]] auto const result = co_await engine::DownloadTask::run(std::move(task));
    } catch (...) {
        failure = std::current_exception(); // logged by the spawn, once the run is unregistered
    }
    {
        auto const guard = co_await registry->lock.write();
        if (registry->current(id, generation) != nullptr) {
            registry->active.erase(id);
        }
        if (auto const found = registry->runs.find(id); found != registry->runs.end() && found->second == end) {
            registry->runs.erase(found);
        }
    }
    end->signal();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::uint64_t cancel_count(DownloadRegistry const& registry, types::Uuid const& id)
{
    auto const found = registry.cancels.find(id);
    return found != registry.cancels.end() ? found->second : 0;
}

// Records "paused" after a pause. For a download that was running (`generation`, its run then), only while
// that run goes on paused: once it has marked itself ending it records its own end (which may be a completion
// that the pause came too late to stop), and a resume that has cleared the flag since records "downloading".
boost::asio::awaitable<void> persist_pause_detached(std::shared_ptr<DownloadRegistry> registry,
                                                    storage::Persistence persistence,
                                                    types::Uuid id,
                                                    std::optional<std::uint64_t> generation)
{
    auto guard = co_await registry->lock.read();
    if (generation) {
        auto const* entry = registry->current(id, *generation);
        if (entry == nullptr || entry->ending || !entry->pause_flag->load()) {
            co_return;
        }
    } else {
        guard.unlock();
    }
    auto const stored = co_await storage::update_download_status(std::move(persistence), id,
                                                                 types::DownloadStatus::Paused, std::nullopt);
    if (!stored) {
        CV_LOG_WARN(LogTarget, "Failed to update pause status in DB: {}", types::to_string(stored.error()));
    }
}

// Records "downloading" after an unpause in place, unless the run has marked itself ending (or was cancelled)
// since: its own end is then the last word.
boost::asio::awaitable<void> persist_status_detached(std::shared_ptr<DownloadRegistry> registry,
                                                     storage::Persistence persistence,
                                                     types::Uuid id,
                                                     std::uint64_t generation)
{
    auto const guard = co_await registry->lock.read();
    auto const* entry = registry->current(id, generation);
    if (entry == nullptr || entry->ending) {
        co_return;
    }
    [[maybe_unused]] auto const stored = co_await storage::update_download_status(
        std::move(persistence), id, types::DownloadStatus::Downloading, std::nullopt);
}

} // namespace

DownloadManager::DownloadManager(std::filesystem::path data_dir,
                                 http::Client client,
                                 storage::Persistence persistence,
                                 runtime::Broadcast<types::CoreEvent> event_tx,
                                 CoreContext context)
    : data_dir_(std::move(data_dir))
    , client_(std::move(client))
    , persistence_(std::move(persistence))
    , event_tx_(std::move(event_tx))
    , context_(std::move(context))
    , filenames_(*context_.blocking_pool, [persistence = persistence_] { return storage::load_all(persistence); })
    , temp_storage_(types::default_temp_storage())
{}

boost::asio::awaitable<void> DownloadManager::set_temp_storage(types::TempStorageSettings temp_storage)
{
    auto guard = co_await temp_storage_lock_.write();
    temp_storage_ = std::move(temp_storage);
}

boost::asio::awaitable<types::TempStorageSettings> DownloadManager::temp_storage() const
{
    auto guard = co_await temp_storage_lock_.read();
    co_return temp_storage_;
}

boost::asio::awaitable<types::Result<std::vector<types::Download>>> DownloadManager::restore_downloads()
{
    auto downloads = co_await storage::load_all(persistence_);
    if (!downloads) {
        co_return downloads.error();
    }
    CV_LOG_INFO(LogTarget, "Loaded {} downloads from database", downloads->size());
    for (auto const& download : *downloads) {
        if (download.status != types::DownloadStatus::Downloading) {
            continue;
        }
        CV_LOG_DEBUG(LogTarget, "Resetting stale Downloading → Paused: {}", download.filename);
        auto reset = co_await storage::update_download_status(persistence_, download.id, types::DownloadStatus::Paused,
                                                              std::nullopt);
        if (!reset) {
            co_return reset.error();
        }
    }
    co_return std::move(*downloads);
}

boost::asio::awaitable<types::Result<void>> DownloadManager::start_download(types::Download download,
                                                                            RunSettings settings)
{
    auto const guard = co_await registry_->lock.write();
    auto const id = download.id;
    if (registry_->active.contains(id)) {
        CV_LOG_WARN(LogTarget, "Download {} is already running", id);
        co_return types::Result<void>{};
    }
    CV_LOG_INFO(LogTarget, "Starting download {}: {} (segments: {}, speed_limit: {}, max_retries: {})", id,
                download.filename, settings.segment_count, types::debug_form(settings.speed_limit),
                settings.max_retries);
    auto limiter = make_limiter(*context_.clock, settings.speed_limit);
    auto control = std::make_shared<engine::DownloadControl>();

    auto const temp_storage = co_await this->temp_storage();
    auto scratch_dir =
        resolve_scratch_dir(temp_storage, download.destination, data_dir_, download.size, context_.free_space);
    CV_LOG_INFO(LogTarget, "Scratch directory for {}: {}", id, scratch_dir.string());
    auto candidates = storage::temp_dir_candidates(temp_storage, download.destination, data_dir_);
    control->byte_counter.store(bytes_done(download));

    auto fields = UserFields::of(download);
    auto const generation = registry_->next_generation++;
    auto end = std::make_shared<RunEnd>();
    auto previous = std::exchange(registry_->runs[id], end);
    auto parts = engine::DownloadTaskParts{
        .download = std::move(download),
        .scratch_dir = std::move(scratch_dir),
        .scratch_candidates = std::move(candidates),
        .credentials = std::move(settings.login),
        .client = client_,
        .rate_limiter = limiter,
        .persistence = persistence_,
        .event_tx = event_tx_,
        .control = control,
        .segment_count = settings.segment_count,
        .max_retries = settings.max_retries,
        .retry_delay_seconds = settings.retry_delay_seconds,
        .blocking = context_.blocking_pool,
        .clock = context_.clock,
        .gate = make_run_gate(registry_, id, generation, context_.on_end_mark),
    };
    // Spawned under the write lock: the task cannot look for its entry before the entry is there.
    runtime::spawn_detached(
        context_.executor,
        run_and_unregister(engine::DownloadTask{std::move(parts)}, registry_, id, generation, std::move(previous), end),
        "download task");
    registry_->active.emplace(id, ActiveDownload{generation, std::move(end), control, std::move(limiter), fields});
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> DownloadManager::cancel_active_download(types::Uuid id)
{
    auto const guard = co_await registry_->lock.write();
    ++registry_->cancels[id];
    if (auto const found = registry_->active.find(id); found != registry_->active.end()) {
        found->second.cancel_flag->store(true);
        CV_LOG_INFO(LogTarget, "Cancelled download {}", id);
        registry_->active.erase(found);
    }
    auto stored =
        co_await storage::update_download_status(persistence_, id, types::DownloadStatus::Cancelled, std::nullopt);
    if (!stored) {
        co_return stored.error();
    }
    event_tx_.send(types::event::DownloadStatusChanged{id, types::DownloadStatus::Cancelled, std::nullopt});
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>>
DownloadManager::set_download_speed_limit(types::Uuid id,
                                          std::optional<std::uint64_t> speed_limit,
                                          std::optional<std::uint64_t> effective_limit)
{
    auto const edited = co_await edit_download(id, [speed_limit, effective_limit](types::Download& download) {
        download.speed_limit = speed_limit;
        return LimitChange::to(effective_limit);
    });
    if (!edited) {
        co_return edited.error();
    }
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<types::Download>> DownloadManager::edit_download(types::Uuid id,
                                                                                      RecordEdit const& edit)
{
    // The write lock keeps the run's own saves out from between the load and the save, so the record saved back
    // is not an older one than the run's, and the run's next save already carries the change.
    auto const guard = co_await registry_->lock.write();
    auto loaded = co_await storage::require_download(persistence_, id);
    if (!loaded) {
        co_return loaded.error();
    }
    auto download = std::move(*loaded);
    auto const rate = edit(download);
    if (auto saved = co_await storage::save_download(persistence_, download); !saved) {
        co_return saved.error();
    }
    if (auto const found = registry_->active.find(id); found != registry_->active.end()) {
        found->second.user_fields = UserFields::of(download);
        if (rate.changes_rate()) {
            co_await found->second.rate_limiter.set_limit(limiter_rate(rate.limit()));
            CV_LOG_INFO(LogTarget, "Updated speed limit for active download {} to {} (effective: {})", id,
                        types::debug_form(download.speed_limit), types::debug_form(rate.limit()));
        }
    }
    co_return download;
}

boost::asio::awaitable<types::Result<void>> DownloadManager::pause_download(types::Uuid id)
{
    auto generation = std::optional<std::uint64_t>{};
    {
        auto const guard = co_await registry_->lock.read();
        if (auto const found = registry_->active.find(id); found != registry_->active.end()) {
            found->second.pause_flag->store(true);
            generation = found->second.generation;
            CV_LOG_INFO(LogTarget, "Signaled pause for download {}", id);
        }
    }
    event_tx_.send(types::event::DownloadStatusChanged{id, types::DownloadStatus::Paused, std::nullopt});
    runtime::spawn_detached(context_.executor, persist_pause_detached(registry_, persistence_, id, generation),
                            "pause status write");
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> DownloadManager::resume_download(types::Uuid id, RunSettings settings)
{
    auto ending_run = std::shared_ptr<RunEnd>{};
    auto cancels_before = std::uint64_t{0};
    {
        auto const guard = co_await registry_->lock.read();
        if (auto const found = registry_->active.find(id); found != registry_->active.end()) {
            auto& entry = found->second;
            if (!entry.ending) {
                entry.pause_flag->store(false);
                CV_LOG_INFO(LogTarget, "Unpaused running download {}", id);
                co_await entry.rate_limiter.set_limit(limiter_rate(settings.speed_limit));
                event_tx_.send(
                    types::event::DownloadStatusChanged{id, types::DownloadStatus::Downloading, std::nullopt});
                runtime::spawn_detached(context_.executor,
                                        persist_status_detached(registry_, persistence_, id, entry.generation),
                                        "resume status write");
                co_return types::Result<void>{};
            }
            ending_run = entry.task;
            cancels_before = cancel_count(*registry_, id);
        }
    }
    if (ending_run) {
        // It has stopped downloading and is recording its end: a new run starts once it is gone.
        co_await ending_run->wait();
        auto const guard = co_await registry_->lock.read();
        if (cancel_count(*registry_, id) != cancels_before) {
            CV_LOG_INFO(LogTarget, "Download {} was cancelled while its previous run ended; not resuming", id);
            co_return types::Result<void>{};
        }
    }
    CV_LOG_INFO(LogTarget, "Resuming download {} from DB", id);
    auto loaded = co_await storage::require_download(persistence_, id);
    if (!loaded) {
        co_return loaded.error();
    }
    if (ending_run && loaded->status == types::DownloadStatus::Completed) {
        // The pause came too late: the run it was meant for finished the file.
        co_return types::Result<void>{};
    }
    co_return co_await start_download(std::move(*loaded), std::move(settings));
}

boost::asio::awaitable<void> DownloadManager::wait_for_run_end(types::Uuid id) const
{
    auto end = std::shared_ptr<RunEnd>{};
    {
        auto const guard = co_await registry_->lock.read();
        if (auto const found = registry_->runs.find(id); found != registry_->runs.end()) {
            end = found->second;
        }
    }
    if (end) {
        co_await end->wait();
    }
}

boost::asio::awaitable<bool> DownloadManager::is_running(types::Uuid id) const
{
    auto const guard = co_await registry_->lock.read();
    co_return registry_->runs.contains(id);
}

boost::asio::awaitable<bool> DownloadManager::is_registered(types::Uuid id) const
{
    auto const guard = co_await registry_->lock.read();
    co_return registry_->active.contains(id);
}

boost::asio::awaitable<DownloadIds> DownloadManager::unended_runs() const
{
    auto ids = DownloadIds{};
    auto const guard = co_await registry_->lock.read();
    for (auto const& [id, entry] : registry_->active) {
        if (!entry.ending) {
            ids.insert(id);
        }
    }
    co_return ids;
}

} // namespace corvantile::core
