// The streaming job: the segment pipeline, the remux and the recording of the outcome.

#include "core/streaming/streaming_job.hpp"

#include "core/engine/request_auth.hpp"
#include "core/log/log.hpp"
#include "core/media/live_remux.hpp"
#include "core/media/remux.hpp"
#include "core/media/segment_folder.hpp"
#include "core/media/segment_pipeline.hpp"
#include "core/media/stream_content.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/spawn.hpp"
#include "core/storage/download_rows.hpp"
#include "core/streaming/streaming_jobs.hpp"
#include "platform/rename_no_replace.hpp"
#include "types/debug_form.hpp"

#include <fmt/core.h>

#include <exception>
#include <system_error>

namespace corvantile::core {

namespace {

using media::StreamingLogTarget;

// The name without its ".ts" or ".mp4" ending.
std::string stream_stem(std::string const& filename)
{
    for (auto const ending : {std::string_view{".ts"}, std::string_view{".mp4"}}) {
        if (filename.size() > ending.size() && filename.ends_with(ending)) {
            return filename.substr(0, filename.size() - ending.size());
        }
    }
    return filename;
}

boost::asio::awaitable<void> remove_file(runtime::BlockingPool& pool, std::filesystem::path path)
{
    co_await runtime::blocking(pool, [&path] {
        auto ignored = std::error_code{};
        std::filesystem::remove(path, ignored);
    });
}

// The segment folder, once the completion is recorded (it stays after a stop, as the segments do). Outside the
// stop's gate, whose effects must be short: a folder of many segments takes a while to delete, and once the
// completion is recorded a stop no longer changes anything.
boost::asio::awaitable<void>
remove_segment_folder(runtime::BlockingPool& pool, std::filesystem::path const& stream, types::Uuid const& id)
{
    co_await runtime::blocking(pool, [&] {
        auto ignored = std::error_code{};
        std::filesystem::remove_all(media::SegmentFolder::folder_for(stream, id), ignored);
    });
}

// The job's end, recorded unless the job has been stopped (streaming_jobs.hpp): then the stopper's status stands
// and the job only leaves the registry.
boost::asio::awaitable<void>
record_end(StreamingJobServices const& services, StreamingJobPlan const& job, StreamingJobs::Record const& record)
{
    co_await services.jobs->record_end(job.id, *job.stop, record);
}

boost::asio::awaitable<void>
record_failure(StreamingJobServices services, StreamingJobPlan const& job, types::CoreError error)
{
    auto const text = types::to_string(error);
    // g++ 12: named before co_await (HACKING.md)
    auto const record = StreamingJobs::Record{[&]() -> boost::asio::awaitable<void> {
        CV_LOG_ERROR(StreamingLogTarget, "HLS download failed: {}", text);
        auto const stored =
            co_await storage::update_download_status(services.persistence, job.id, types::DownloadStatus::Failed, text);
        if (!stored) {
            CV_LOG_ERROR(StreamingLogTarget, "Failed to record the failure of HLS download {}: {}", job.id,
                         stored.error());
        }
        services.emit_event(types::event::DownloadStatusChanged{job.id, types::DownloadStatus::Failed, text});
    }};
    co_await record_end(services, job, record);
}

// Records the completion and marks the job's entry finished, in one hold of the registry's write lock, unless the
// job has been stopped; gives whether it did. The entry stays until the segment folder is gone, so that no new
// run of the download writes into the folder while it is deleted.
boost::asio::awaitable<bool> record_completion(StreamingJobServices services,
                                               StreamingJobPlan const& job,
                                               std::string final_name,
                                               std::uint64_t bytes)
{
    // g++ 12: named before co_await (HACKING.md)
    auto const record = StreamingJobs::Record{[&]() -> boost::asio::awaitable<void> {
        auto const& persistence = services.persistence;
        auto loaded = co_await storage::get_download(persistence, job.id);
        if (!loaded) {
            CV_LOG_ERROR(StreamingLogTarget, "Failed to load completed HLS download {}: {}", job.id, loaded.error());
        } else if (*loaded) {
            auto download = std::move(**loaded);
            download.size = bytes;
            download.downloaded = bytes;
            download.filename = std::move(final_name);
            download.status = types::DownloadStatus::Completed;
            download.completed_at = persistence.utc_now();
            if (auto saved = co_await storage::save_download(persistence, download); !saved) {
                CV_LOG_ERROR(StreamingLogTarget, "Failed to save completed HLS download {}: {}", job.id, saved.error());
            } else {
                // The remux gives the file its final name: the record goes out whole, before the status that
                // announces the completion under that name.
                services.emit_event(types::event::DownloadUpdated{std::move(download)});
            }
        }
        services.emit_event(types::event::DownloadProgress{job.id, bytes, bytes, 0, std::uint64_t{0}});
        services.emit_event(
            types::event::DownloadStatusChanged{job.id, types::DownloadStatus::Completed, std::nullopt});
    }};
    co_return co_await services.jobs->record_completion(job.id, *job.stop, record);
}

// Moves a finished file from the segment folder into the download folder, never over a file that is there (one
// the user or another program made under that name while the job ran): the name reserved at the start while it
// is free, else the next free one for `wanted`. Gives the name it took, none when the job was stopped first.
boost::asio::awaitable<std::optional<types::Result<std::string>>> place_file(StreamingJobServices const& services,
                                                                             StreamingJobPlan const& job,
                                                                             std::filesystem::path const& from,
                                                                             std::string name,
                                                                             std::string const& wanted)
{
    auto& pool = *services.context.blocking_pool;
    for (;;) {
        auto error = std::error_code{};
        auto const moved = co_await runtime::blocking(pool, [&] {
            return job.stop->unless_stopped([&] { error = platform::rename_no_replace(from, job.folder / name); });
        });
        if (!moved) {
            co_return std::nullopt;
        }
        if (!error) {
            co_return types::Result<std::string>{std::move(name)};
        }
        if (error != std::errc::file_exists) {
            co_return types::Result<std::string>{types::CoreError::io(error)};
        }
        auto const next = co_await services.filenames->unique_filename(job.folder, wanted, job.id);
        name = next.name();
    }
}

// The names the job reserved at its start for the joined stream and the MP4, and the stem they come from.
struct StreamNames
{
    std::string stem;
    std::string stream;
    std::string mp4;
};

// The joined stream remuxed into an MP4 by the live run when that was fed the whole stream, else from the joined
// file; when the converter cannot start or fails, the joined stream itself becomes the finished file, unless it
// holds text rather than media (stream_content.hpp): the job then fails with InvalidOperation "The stream's
// segments are not media", its segments kept. Converters
// write inside the segment folder, so that the download folder only ever sees a finished file. Gives the finished
// file's name, none when the job was stopped meanwhile, or the error of placing it.
boost::asio::awaitable<types::Result<std::optional<std::string>>> finish_stream(StreamingJobServices const& services,
                                                                                StreamingJobPlan const& job,
                                                                                std::filesystem::path const& joined,
                                                                                StreamNames const& names,
                                                                                media::LiveRemux& live)
{
    auto outcome = media::RemuxOutcome{.kind = media::RemuxOutcome::Kind::NotStarted};
    if (live.fed()) {
        outcome = co_await live.finish();
        if (outcome.kind != media::RemuxOutcome::Kind::Remuxed && outcome.kind != media::RemuxOutcome::Kind::Stopped) {
            CV_LOG_DEBUG(StreamingLogTarget, "Live remux did not finish ({}); remuxing {}",
                         outcome.exit_code ? fmt::format("exit code {}", *outcome.exit_code) : outcome.error,
                         joined.string());
        }
    } else {
        live.abandon();
    }
    auto const converted = joined.parent_path() / media::LiveRemuxOutputName;
    if (outcome.kind != media::RemuxOutcome::Kind::Remuxed && outcome.kind != media::RemuxOutcome::Kind::Stopped) {
        outcome = co_await media::remux_to_mp4(services.context.program_search_path, joined, converted, job.stop);
    }
    if (outcome.kind == media::RemuxOutcome::Kind::NotStarted || outcome.kind == media::RemuxOutcome::Kind::Failed) {
        // g++ 12: named before co_await (HACKING.md)
        auto look = [&joined] { return media::holds_text_not_media(joined); };
        auto const text_only = co_await runtime::blocking(*services.context.blocking_pool, std::move(look));
        if (text_only) {
            co_return types::CoreError{types::CoreError::InvalidOperation{"The stream's segments are not media"}};
        }
    }
    auto placed = std::optional<types::Result<std::string>>{};
    switch (outcome.kind) {
    case media::RemuxOutcome::Kind::Stopped:
        co_return std::nullopt;
    case media::RemuxOutcome::Kind::NotStarted:
        CV_LOG_DEBUG(StreamingLogTarget, "ffmpeg not available ({}), keeping .ts file", outcome.error);
        placed = co_await place_file(services, job, joined, names.stream, names.stem + ".ts");
        break;
    case media::RemuxOutcome::Kind::Failed:
        CV_LOG_WARN(StreamingLogTarget, "ffmpeg remux failed with exit code {}, keeping .ts",
                    types::debug_form(outcome.exit_code));
        placed = co_await place_file(services, job, joined, names.stream, names.stem + ".ts");
        break;
    case media::RemuxOutcome::Kind::Remuxed:
        placed = co_await place_file(services, job, converted, names.mp4, names.stem + ".mp4");
        if (placed && *placed) {
            CV_LOG_INFO(StreamingLogTarget, "Remuxed to MP4: {}", (job.folder / **placed).string());
        }
        break;
    }
    if (!placed) {
        co_return std::nullopt;
    }
    if (!*placed) {
        co_return placed->error();
    }
    co_return std::move(**placed);
}

boost::asio::awaitable<void> stream_download_task(StreamingJobServices services, StreamingJobPlan job)
{
    auto const stem = stream_stem(job.filename);
    // The joined stream and the MP4 are new names like any other; the record's own name does not count against
    // them, and the converter never writes over its input, an earlier download or another file.
    auto& filenames = *services.filenames;
    auto stream_name = co_await filenames.unique_filename(job.folder, stem + ".ts", job.id);
    auto mp4_name = co_await filenames.unique_filename(job.folder, stem + ".mp4", job.id);
    auto const names = StreamNames{stem, stream_name.name(), mp4_name.name()};
    auto const stream = job.folder / names.stream;
    auto const joined = media::SegmentFolder::joined_stream_for(stream, job.id);
    auto const context = services.context;
    auto live = media::LiveRemux{context.program_search_path, job.stop, *context.blocking_pool};
    auto parts = media::SegmentPipelineParts{
        .id = job.id,
        .segment_urls = job.segment_urls,
        .output = stream,
        .variant_key = job.variant_key,
        .auth = engine::RequestAuth{job.link, std::nullopt, job.cookies},
        .referrer = job.referrer,
        .client = job.client,
        .global_limiter = services.global_limiter,
        .event_tx = services.event_tx,
        .stop = job.stop,
        .blocking = context.blocking_pool,
        .clock = context.clock,
        .live = &live,
    };
    auto const bytes = co_await media::stream_download_segments(std::move(parts));
    auto final_name = types::Result<std::optional<std::string>>{std::nullopt};
    if (bytes && !job.stop->stopped()) {
        CV_LOG_INFO(StreamingLogTarget, "HLS download complete: {} ({} bytes, {} segments)", stream.string(), *bytes,
                    job.segment_urls.size());
        final_name = co_await finish_stream(services, job, joined, names, live);
    } else {
        live.abandon();
    }
    if (!job.stop->stopped()) {
        if (!bytes) {
            co_await record_failure(services, job, bytes.error());
            co_return;
        }
        if (!final_name) {
            co_await record_failure(services, job, final_name.error());
            co_return;
        }
        if (*final_name && co_await record_completion(services, job, **final_name, *bytes)) {
            co_await remove_segment_folder(*context.blocking_pool, stream, job.id);
            co_return; // the entry goes once the job has ended
        }
    }
    // Stopped: the segments stay for a resume, which joins them again. A file finished before the stop is not
    // recorded, so it goes too, rather than push the resume's file to another name.
    co_await remove_file(*context.blocking_pool, joined);
    if (final_name && *final_name) {
        co_await remove_file(*context.blocking_pool, job.folder / **final_name);
    }
    CV_LOG_INFO(StreamingLogTarget, "HLS download stopped by user: {}", types::to_string(media::stopped_by_user()));
    auto const record_nothing = StreamingJobs::Record{[]() -> boost::asio::awaitable<void> { co_return; }};
    co_await record_end(services, job, record_nothing);
}

// Runs the job and makes sure it leaves the registry whatever happens to it.
boost::asio::awaitable<void> run_and_unregister(StreamingJobServices services, StreamingJobPlan job)
{
    auto failure = std::exception_ptr{};
    try {
        co_await stream_download_task(services, job);
    } catch (...) {
        failure = std::current_exception(); // logged by the spawn, once the job is unregistered
    }
    co_await services.jobs->unregister(job.id, *job.stop);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

void spawn_streaming_job(StreamingJobServices services, StreamingJobPlan job)
{
    runtime::spawn_detached(services.context.executor, run_and_unregister(services, std::move(job)), "streaming job");
}

} // namespace corvantile::core
