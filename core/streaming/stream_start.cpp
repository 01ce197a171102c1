#include "core/streaming/stream_start.hpp"

#include "core/engine/request_auth.hpp"
#include "core/engine/stoppable.hpp"
#include "core/http/default_client.hpp"
#include "core/log/log.hpp"
#include "core/media/media_reader.hpp"
#include "core/media/segment_pipeline.hpp"
#include "core/media/stream_names.hpp"
#include "core/media/variant_memory.hpp"
#include "core/media/variants.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/variant_rows.hpp"
#include "core/streaming/streaming_jobs.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <system_error>
#include <variant>

namespace corvantile::core {

namespace {

using media::StreamingLogTarget;
using namespace boost::asio::experimental::awaitable_operators;

// The variant chosen and its segments.
struct ResolvedStream
{
    types::MediaVariant variant;
    std::vector<std::string> segment_urls;
};

// What one start works with besides its request.
struct StartContext
{
    types::Uuid id;
    http::Client client;
    std::optional<types::Download> existing{};              // the stored record to use again
    std::optional<storage::RememberedVariant> remembered{}; // the variant it was started with
    std::shared_ptr<media::JobStop> stop{};                 // the registered job's, when it starts at once
};

// The variant at the requested index, else the one the download was started with when it is still listed, else
// the best.
types::MediaVariant const* pick_variant(std::vector<types::MediaVariant> const& variants,
                                        std::optional<std::size_t> index,
                                        std::optional<storage::RememberedVariant> const& remembered)
{
    if (!index && remembered) {
        if (auto const* same = media::find_remembered_variant(variants, *remembered)) {
            return same;
        }
    }
    auto const wanted = index ? std::optional<std::uint64_t>{*index} : std::nullopt;
    return media::choose_variant(variants, wanted);
}

boost::asio::awaitable<types::Result<ResolvedStream>> resolve_stream(MediaStartRequest const& request,
                                                                     StartContext const& start)
{
    // The cookies go only to hosts of the link's site, the variant's playlist included.
    auto const auth = engine::RequestAuth{request.master_url, std::nullopt, request.cookies};
    auto const cookies_for = [&](std::string const& url) {
        return auth.sends_cookies_to(url) ? request.cookies : std::nullopt;
    };
    auto variants = co_await media::list_media_variants(
        start.client, request.master_url,
        http::media_request_headers(cookies_for(request.master_url), request.referrer));
    if (!variants) {
        co_return variants.error();
    }
    if (variants->empty()) {
        co_return types::CoreError{types::CoreError::InvalidOperation{"No variants found in HLS stream"}};
    }
    auto const* chosen = pick_variant(*variants, request.variant_index, start.remembered);
    CV_LOG_INFO(StreamingLogTarget, "[HLS] {} variants, chose: {}", variants->size(), chosen->label);
    auto segments =
        co_await media::resolve_media_variant(start.client, request.master_url, *chosen,
                                              http::media_request_headers(cookies_for(chosen->url), request.referrer));
    if (!segments) {
        co_return segments.error();
    }
    if (segments->empty()) {
        co_return types::CoreError{types::CoreError::InvalidOperation{"No segments found in HLS media playlist"}};
    }
    CV_LOG_INFO(StreamingLogTarget, "[HLS] {} segments to download", segments->size());
    co_return ResolvedStream{*chosen, std::move(*segments)};
}

// resolve_stream for a start that runs at once: a pause or cancel of its job ends the playlist and manifest
// requests at once, and then there is none.
boost::asio::awaitable<std::optional<types::Result<ResolvedStream>>>
resolve_unless_stopped(MediaStartRequest const& request, StartContext const& start)
{
    if (!start.stop) {
        co_return co_await resolve_stream(request, start);
    }
    auto outcome = co_await (resolve_stream(request, start) || engine::wait_for_stop(start.stop->control()));
    if (outcome.index() != 0) {
        co_return std::nullopt;
    }
    co_return std::move(std::get<0>(outcome));
}

boost::asio::awaitable<types::Result<void>> create_folder(runtime::BlockingPool& pool, std::filesystem::path folder)
{
    co_return co_await runtime::blocking(pool, [&folder]() -> types::Result<void> {
        auto error = std::error_code{};
        std::filesystem::create_directories(folder, error);
        if (error) {
            return types::CoreError::io(error);
        }
        return {};
    });
}

// Saves the record and announces it. A job registered for this start records nothing once a pause or cancel
// has stopped it: then nothing is saved and the answer is false.
boost::asio::awaitable<types::Result<bool>> save_and_announce(StreamingJobServices const& services,
                                                              types::Download const& download,
                                                              bool is_new,
                                                              media::JobStop const* stop)
{
    auto saved = types::Result<void>{};
    // g++ 12: named before co_await (HACKING.md)
    auto const record = StreamingJobs::Record{[&]() -> boost::asio::awaitable<void> {
        saved = co_await storage::save_download(services.persistence, download);
        if (!saved) {
            co_return;
        }
        if (is_new) {
            services.emit_event(types::event::DownloadAdded{download});
        }
        services.emit_event(types::event::DownloadStatusChanged{download.id, download.status, std::nullopt});
    }};
    if (stop == nullptr) {
        co_await record();
    } else if (!co_await services.jobs->record_unless_stopped(*stop, record)) {
        co_return false;
    }
    if (!saved) {
        co_return saved.error();
    }
    co_return true;
}

boost::asio::awaitable<types::Result<types::Download>>
start_registered(StreamStartServices const& services, MediaStartRequest request, StartContext start)
{
    auto const cleaned = media::clean_media_filename(request.filename);
    auto listed = co_await resolve_unless_stopped(request, start);
    if (!listed) {
        // Stopped while listing: the stopper has recorded its status, and no job will run.
        co_await services.job.jobs->unregister(start.id, *start.stop);
        if (start.existing) {
            co_return std::move(*start.existing);
        }
        co_return media::stopped_by_user();
    }
    auto& resolved = *listed;
    if (!resolved) {
        co_return resolved.error();
    }
    auto const suffix = media::media_label_suffix(resolved->variant.label);
    auto const output_name = media::ensure_stream_extension(
        media::media_output_filename(cleaned, request.page_title, suffix, request.master_url));
    // A restart writes where its record points, whatever the default folder has become since.
    auto folder = std::filesystem::path{};
    if (start.existing) {
        folder = start.existing->destination;
    } else {
        folder = co_await services.default_folder();
    }
    auto& pool = *services.job.context.blocking_pool;
    if (auto created = co_await create_folder(pool, folder); !created) {
        co_return created.error();
    }
    auto const status = request.start_now ? types::DownloadStatus::Downloading : types::DownloadStatus::Queued;

    auto download = types::Download{};
    auto reservation = naming::FilenameReservation{};
    if (start.existing) {
        download = std::move(*start.existing);
        if (media::is_placeholder_media_name(download.filename)) {
            CV_LOG_INFO(StreamingLogTarget, "[HLS] Upgrading bad filename '{}' → '{}'", download.filename, output_name);
            download.filename = output_name;
        }
        download.error.reset();
        download.downloaded = 0;
    } else {
        reservation = co_await services.job.filenames->unique_filename(folder, output_name);
        download = types::new_download(request.master_url, folder, types::nil_uuid());
        download.id = start.id;
        download.filename = reservation.name();
        download.cookies = request.cookies;
    }
    download.status = status;
    auto const saved = co_await save_and_announce(services.job, download, !start.existing, start.stop.get());
    reservation.release();
    if (!saved) {
        co_return saved.error();
    }
    auto const remembered = media::remember_variant(resolved->variant);
    if (!*saved) {
        // Stopped while starting: the stopper has recorded its status, and no job will run.
        co_await services.job.jobs->unregister(download.id, *start.stop);
        co_return download;
    }
    if (auto stored = co_await storage::save_download_variant(services.job.persistence, download.id, remembered);
        !stored) {
        CV_LOG_WARN(StreamingLogTarget, "Failed to remember the variant of {}: {}", download.id, stored.error());
    }
    if (start.stop) {
        spawn_streaming_job(services.job, StreamingJobPlan{
                                              .id = download.id,
                                              .client = start.client,
                                              .segment_urls = std::move(resolved->segment_urls),
                                              .folder = folder,
                                              .filename = download.filename,
                                              .link = request.master_url,
                                              .cookies = download.cookies,
                                              .referrer = request.referrer,
                                              .variant_key = media::variant_key(remembered),
                                              .stop = start.stop,
                                          });
    }
    co_return download;
}

} // namespace

boost::asio::awaitable<types::Result<types::Download>>
start_stream(StreamStartServices services, MediaStartRequest request, http::Client client)
{
    auto& jobs = *services.job.jobs;
    auto const& persistence = services.job.persistence;
    auto start = StartContext{.id = services.job.context.new_id(), .client = std::move(client)};
    if (request.existing_id) {
        // A record that cannot be read is started as a new download.
        auto loaded = co_await storage::get_download(persistence, *request.existing_id);
        if (loaded && *loaded) {
            start.id = (*loaded)->id;
            start.existing = std::move(**loaded);
            auto remembered = co_await storage::get_download_variant(persistence, start.id);
            if (remembered) {
                start.remembered = std::move(*remembered);
            }
        }
    }
    if (request.start_now) {
        if (auto const& hook = services.job.context.before_run_start) {
            co_await hook(start.id);
        }
        start.stop = co_await jobs.register_job(start.id);
        if (!start.stop) {
            CV_LOG_DEBUG(StreamingLogTarget, "[HLS] {} already active, answering its record", start.id);
            if (start.existing) {
                co_return std::move(*start.existing);
            }
            co_return types::CoreError{types::CoreError::NotFound{start.id}};
        }
    }
    // Asked after the registration and before anything is written: a deletion marks the download before it
    // cancels its job, so it has either been seen here or finds the job and stops it. Also a record that was
    // deleted before it could be loaded is not started again as a new download.
    if (auto const asked = request.existing_id.value_or(start.id); co_await services.is_removed(asked)) {
        CV_LOG_INFO(StreamingLogTarget, "[HLS] {} was deleted; not starting it", asked);
        if (start.stop) {
            co_await jobs.unregister(start.id, *start.stop);
        }
        co_return types::CoreError{types::CoreError::NotFound{asked}};
    }
    auto const id = start.id;
    auto const stop = start.stop;
    auto started = co_await start_registered(services, std::move(request), std::move(start));
    if (stop && !started) {
        co_await jobs.unregister(id, *stop);
    }
    co_return started;
}

} // namespace corvantile::core
