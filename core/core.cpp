/*
 * Brings a data folder to life as a running core and gives callers a light handle on it. Start-up
 * takes the folder and its lock first, then opens the database, client and download manager as one
 * unit that can be tried a second time, then adds the queues and moves everything into one shared
 * CoreParts. Copies of Core share that object, so the methods here are thin: they forward to
 * storage, the event channel or the shared settings. Settings changes are the exception, as they
 * are checked, saved and then pushed into the live manager and client in that order.
 */
#include "core/core.hpp"

#include "core/core_parts.hpp"

#include "core/background_tasks.hpp"
#include "core/client_setup.hpp"
#include "core/http/default_client.hpp"
#include "core/log/log.hpp"
#include "core/media/stream_names.hpp"
#include "core/media/streaming_url.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/storage/damaged_database.hpp"
#include "core/storage/data_folder_lock.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/key_store.hpp"
#include "core/storage/migrations.hpp"
#include "core/storage/persistence.hpp"
#include "core/storage/private_data_folder.hpp"
#include "core/storage/settings_row.hpp"
#include "types/queue.hpp"

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core"};

// Indexes the loaded queues by id, so two entries with one id leave one in the map. The result is
// never empty: with nothing loaded it holds just the default queue.
QueueMap queue_map_of(std::vector<types::Queue> loaded, types::UtcTime now)
{
    QueueMap queues;
    for (auto& queue : loaded) {
        // Copied out before the queue is moved into the map.
        auto const id = queue.id;
        queues.insert_or_assign(id, std::move(queue)); // a later file with the same id wins
    }
    // The default queue lives under the value-initialised id. A loaded queue with that id is kept
    // as it is, and only its absence creates a fresh one stamped with `now`.
    if (!queues.contains(types::Uuid{})) {
        queues.emplace(types::Uuid{}, types::default_queue(now));
    }
    return queues;
}

} // namespace

Core::Core(std::shared_ptr<CoreParts> parts) noexcept
    : parts_(std::move(parts))
{}

// Gives the core's free functions mutable access to the shared parts even through a const Core.
// The reference is good only while some copy of the handle keeps the parts alive.
CoreParts& CoreParts::of(Core const& core) noexcept
{
    return *core.parts_;
}

runtime::BroadcastReceiver<types::CoreEvent> Core::subscribe() const
{
    return parts_->event_tx.subscribe();
}

void Core::emit_event(types::CoreEvent event) const
{
    parts_->event_tx.send(std::move(event));
}

boost::asio::awaitable<types::Settings> Core::get_settings() const
{
    co_return co_await parts_->settings->get();
}

// Wraps checking, saving and applying in one store step for SharedSettings::update. The step is a
// coroutine lambda that reads `parts` through its closure, so `store` has to stay alive in this
// frame until the awaited update has finished.
boost::asio::awaitable<types::Result<void>> Core::update_settings(types::Settings new_settings) const
{
    // g++ 12: named before co_await (HACKING.md)
    auto const store = SharedSettings::Store{
        [parts = parts_](types::Settings const& settings) -> boost::asio::awaitable<types::Result<void>> {
            CV_LOG_DEBUG(LogTarget, "Updating settings: default_segments={}", settings.default_segments);
            // A folder in force is kept even when relative (the default without a known Downloads folder is "."),
            // so that saving the other settings never fails on it; a new one must be absolute.
            auto const in_force = co_await parts->settings->get();
            if (settings.default_download_path != in_force.default_download_path) {
                if (auto checked = check_destination_folder(settings.default_download_path); !checked) {
                    co_return checked.error();
                }
            }
            if (auto checked = check_proxy_settings(settings.proxy); !checked) {
                co_return checked.error();
            }
            // The turning point of the step: a return above this line leaves the database, manager
            // and client untouched, and a failed save does too. Live parts change only after the
            // new settings are stored.
            if (auto saved = co_await storage::save_settings(parts->persistence, settings); !saved) {
                co_return saved.error();
            }
            co_await parts->manager->set_temp_storage(settings.temp_storage);
            co_await parts->manager->set_global_speed_limit(settings.global_speed_limit);
            if (parts->client) {
                // Goes through client_proxy() so that the context's adjustment applies here as it
                // did when the client was built. A refusal is only logged: the settings are
                // already saved, so the update still succeeds and the client keeps its old routes.
                if (auto routed = parts->client->set_proxy(client_proxy(parts->context, settings.proxy)); !routed) {
                    CV_LOG_WARN(LogTarget, "Keeping the previous proxy routes: {}", routed.error().message);
                }
            }
            co_return types::Result<void>{};
        }};
    co_return co_await parts_->settings->update(std::move(new_settings), store);
}

boost::asio::awaitable<types::Result<types::Download>> Core::get_download(types::Uuid id) const
{
    co_return co_await storage::require_download(parts_->persistence, id);
}

runtime::BlockingPool* Core::blocking_pool() const noexcept
{
    return parts_->context.blocking_pool;
}

bool is_streaming_link(std::string_view url)
{
    return media::is_streaming_url(url);
}

std::optional<types::MediaProtocol> streaming_protocol_of(std::string_view url)
{
    return media::streaming_protocol(url);
}

std::optional<std::string> media_name_from_page_title(std::string_view page_title)
{
    return media::page_title_name(page_title);
}

boost::asio::awaitable<types::Result<std::vector<types::Download>>> Core::get_downloads() const
{
    co_return co_await storage::load_all(parts_->persistence);
}

namespace {

// What core_init() opens on the database: the handle, its settings and what is built from them.
struct StoredState
{
    storage::Persistence persistence;
    types::Settings settings;
    http::Client client;
    engine::RateLimiter global_limiter;
    std::shared_ptr<DownloadManager> manager;
};

// Opens the database, brings its schema up to date, reads the settings and restores the downloads: every step that
// first reads the file, so that a damaged one shows here.
boost::asio::awaitable<types::Result<StoredState>> open_stored_state(std::filesystem::path const& data_dir,
                                                                     CoreContext const& context,
                                                                     storage::PersistenceOptions options,
                                                                     runtime::Broadcast<types::CoreEvent>& event_tx)
{
    auto persistence = co_await storage::Persistence::open(data_dir, *context.blocking_pool, std::move(options));
    if (!persistence) {
        co_return persistence.error();
    }
    // Migrations come before the first read of settings or downloads, which expect the current
    // schema.
    if (auto migrated = co_await storage::run_migrations(*persistence); !migrated) {
        co_return migrated.error();
    }
    auto settings = co_await storage::load_settings(*persistence);
    if (!settings) {
        co_return settings.error();
    }
    CV_LOG_DEBUG(LogTarget, "Loaded settings: default_segments={}", settings->default_segments);
    // A stored proxy text that no longer parses (written by an older version) is not a reason to refuse to start:
    // the client then follows the system's configuration until the user corrects it.
    auto client = http::build_http_client(settings->proxy, client_adjustment(context));
    if (!client) {
        CV_LOG_WARN(LogTarget, "Ignoring the stored proxy settings: {}", types::to_string(client.error()));
        client = http::build_http_client(std::nullopt, client_adjustment(context));
    }
    // Reached with an error only when building failed without a stored proxy choice too, so the
    // proxy text was not the cause and start-up ends here.
    if (!client) {
        co_return client.error();
    }
    // Starts without a limit; the stored one is set through the manager a few lines down.
    auto global_limiter = engine::RateLimiter::unlimited(*context.clock);
    auto manager =
        std::make_shared<DownloadManager>(data_dir, *client, *persistence, event_tx, context, global_limiter);
    // Both settings are in place before restore_downloads(), so restored downloads meet the stored
    // temporary storage and speed limit from the start.
    co_await manager->set_temp_storage(settings->temp_storage);
    co_await manager->set_global_speed_limit(settings->global_speed_limit);

    auto restored = co_await manager->restore_downloads();
    if (!restored) {
        co_return restored.error();
    }
    CV_LOG_INFO(LogTarget, "Restored {} downloads from database", restored->size());
    // The moves come last because the manager was built from these same objects above. Every
    // earlier return instead drops what was opened, which the caller relies on before it moves the
    // file.
    co_return StoredState{std::move(*persistence), std::move(*settings), std::move(*client), std::move(global_limiter),
                          std::move(manager)};
}

// After a database error at start-up: when SQLite calls the file damaged, it goes aside (kept, with its journal)
// and an empty database takes its place; answers the kept file. Otherwise the error stands.
boost::asio::awaitable<types::Result<std::filesystem::path>>
set_aside_when_damaged(std::filesystem::path const& data_dir, CoreContext const& context, types::CoreError error)
{
    // Other kinds of error say nothing about the state of the file, so they go back before it is
    // checked or moved.
    if (error.get_if<types::CoreError::Database>() == nullptr) {
        co_return error;
    }
    auto const file = data_dir / storage::DatabaseFileName;
    auto check_job = [file] { return storage::check_database_file(file, std::chrono::seconds{5}); };
    auto const checked = co_await runtime::blocking(*context.blocking_pool, check_job);
    // A check that could not run is no proof of damage: the file stays where it is, and the caller
    // gets the original start-up error while this one is only logged.
    if (!checked) {
        CV_LOG_INFO(LogTarget, "The database could not be checked: {}", types::to_string(checked.error()));
        co_return error;
    }
    if (*checked != storage::DatabaseCheck::Damaged) {
        co_return error;
    }
    auto const now = types::UtcTime::from_sys(context.clock->utc_now());
    // Moving the file and preparing the folder again form one job on the blocking pool, and the
    // kept path is answered only when both succeed. The captures are copies, so the job does not
    // depend on this function's references.
    auto aside_job = [data_dir, now]() -> types::Result<std::filesystem::path> {
        auto kept = storage::set_damaged_database_aside(data_dir, now);
        if (!kept) {
            return kept.error();
        }
        if (auto created = storage::prepare_private_data_folder(data_dir); !created) {
            return created.error();
        }
        return kept;
    };
    auto kept = co_await runtime::blocking(*context.blocking_pool, aside_job);
    if (!kept) {
        CV_LOG_ERROR(LogTarget, "The damaged database could not be set aside: {}", types::to_string(kept.error()));
        // Answers the database error that began all this, not the failure to move the file, which
        // is in the log.
        co_return error;
    }
    CV_LOG_ERROR(LogTarget, "The database was damaged ({}); kept it as {} and started with an empty one",
                 types::to_string(error), kept->string());
    co_return kept;
}

} // namespace

boost::asio::awaitable<types::Result<Core>> core_init(std::filesystem::path data_dir, CoreContext context)
{
    auto& blocking_pool = *context.blocking_pool;
    auto parts = std::make_shared<CoreParts>();
    // Set up before the database is opened, since the download manager is built with this channel.
    parts->event_tx = runtime::Broadcast<types::CoreEvent>{types::CoreEventChannelCapacity};

    auto folder_job = [data_dir] { return storage::prepare_private_data_folder(data_dir); };
    if (auto created = co_await runtime::blocking(blocking_pool, folder_job); !created) {
        co_return created.error();
    }
    // The lock is taken once the folder is prepared and before queue files, password sealer or
    // database are touched, so a start that cannot get it leaves them alone.
    auto lock_job = [data_dir] { return storage::DataFolderLock::acquire(data_dir); };
    auto lock = co_await runtime::blocking(blocking_pool, lock_job);
    if (!lock) {
        co_return lock.error();
    }
    auto queue_files = co_await storage::QueueFiles::create(blocking_pool, data_dir);
    if (!queue_files) {
        co_return queue_files.error();
    }

    auto sealer = co_await storage::open_password_sealer(blocking_pool, data_dir, context.secret_store);
    auto options = storage::PersistenceOptions{};
    options.clock = context.clock;
    options.sealer = std::move(sealer);
    // The options hold the lock by shared pointer and are passed by copy to each attempt. This
    // frame therefore keeps the folder locked between a failed first attempt and the second, while
    // the damaged file is being moved.
    options.folder_lock = std::make_shared<storage::DataFolderLock const>(std::move(*lock));
    // For example, with a damaged file the first attempt answers a Database error, the check
    // confirms the damage, the file goes aside and the second attempt opens an empty database.
    // With a different error, set_aside_when_damaged() hands it back and start-up ends.
    auto stored = co_await open_stored_state(data_dir, context, options, parts->event_tx);
    if (!stored) {
        // Everything the failed attempt opened on the file has gone with its frame, so the file may be moved.
        auto kept = co_await set_aside_when_damaged(data_dir, context, stored.error());
        if (!kept) {
            co_return kept.error();
        }
        parts->damaged_database_kept_as = std::move(*kept);
        stored = co_await open_stored_state(data_dir, context, options, parts->event_tx);
        // There is no third attempt: a failure on the fresh database is final.
        if (!stored) {
            co_return stored.error();
        }
    }
    auto& persistence = stored->persistence;

    // Queues are read from files of their own, so they are still loaded when the database was
    // replaced by an empty one.
    auto loaded_queues = co_await storage::load_queue_files(*queue_files);
    if (!loaded_queues) {
        co_return loaded_queues.error();
    }
    auto queue_manager =
        std::make_shared<QueueManager>(queue_map_of(std::move(*loaded_queues), persistence.utc_now()), parts->event_tx);

    parts->data_dir = std::move(data_dir);
    // The lambda keeps its own copy of the handle, so it must be created before `persistence` is
    // moved into the parts below.
    parts->filenames = std::make_shared<naming::UniqueFilenames>(
        blocking_pool, [persistence] { return storage::load_all(persistence); });
    parts->global_limiter = std::move(stored->global_limiter);
    parts->persistence = std::move(persistence);
    parts->client = std::move(stored->client);
    parts->manager = std::move(stored->manager);
    // Takes a copy of the pointer; the next line moves the original away.
    parts->scheduler = std::make_shared<QueueScheduler>(queue_manager);
    parts->queue_manager = std::move(queue_manager);
    parts->queue_files = std::make_shared<storage::QueueFiles const>(std::move(*queue_files));
    parts->settings = std::make_shared<SharedSettings>(std::move(stored->settings));
    parts->streaming_jobs = std::make_shared<StreamingJobs>();
    parts->tasks = std::make_shared<BackgroundTasks>(context.executor);
    // Moved last, because the lines above still read the executor and other members from it.
    parts->context = std::move(context);
    // The handle is made only now, so no caller sees half-filled parts.
    co_return Core{std::move(parts)};
}

// Empty unless this run set a damaged database aside at start-up.
std::optional<std::filesystem::path> Core::damaged_database_kept_as() const
{
    return parts_->damaged_database_kept_as;
}

bool is_private_data_file_name(std::string_view name)
{
    return storage::is_private_data_file_name(name);
}

} // namespace corvantile::core
