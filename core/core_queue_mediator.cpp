/*
 * Carries out what the queue rules ask of the core through a copy of the Core handle. Pausing,
 * resuming and events go through Core's public methods, while stored records, runs at work and the
 * time are read from the parts behind it.
 */
#include "core/core_queue_mediator.hpp"

#include "core/core_parts.hpp"
#include "core/storage/download_rows.hpp"
#include "core/streaming/streaming_jobs.hpp"

namespace corvantile::core {

boost::asio::awaitable<types::Result<void>> CoreQueueMediator::resume_download(types::Uuid id)
{
    return core_.resume_download(id);
}

boost::asio::awaitable<types::Result<void>> CoreQueueMediator::pause_download(types::Uuid id)
{
    return core_.pause_download(id);
}

boost::asio::awaitable<DownloadIdSet> CoreQueueMediator::downloads_at_work()
{
    // The reference stays valid across both waits because core_ shares ownership of the parts.
    auto const& parts = CoreParts::of(core_);
    auto at_work = co_await parts.manager->unended_runs();
    // Streaming jobs are registered apart from plain runs, so both sources are joined. They are
    // read one after the other, not as a snapshot of one moment.
    for (auto const& id : co_await parts.streaming_jobs->ids_at_work()) {
        at_work.insert(id);
    }
    co_return at_work;
}

boost::asio::awaitable<types::Result<std::vector<types::Download>>>
CoreQueueMediator::queue_downloads(types::Uuid queue_id)
{
    return storage::load_queue_downloads(CoreParts::of(core_).persistence, queue_id);
}

boost::asio::awaitable<types::Result<std::optional<types::Download>>> CoreQueueMediator::stored_download(types::Uuid id)
{
    return storage::get_download(CoreParts::of(core_).persistence, id);
}

void CoreQueueMediator::emit_event(types::CoreEvent event)
{
    core_.emit_event(std::move(event));
}

runtime::Clock& CoreQueueMediator::clock()
{
    return *CoreParts::of(core_).context.clock;
}

runtime::LocalTime CoreQueueMediator::local_now()
{
    auto const& context = CoreParts::of(core_).context;
    // Both come from the context, so a manual clock and fixed zone also drive the schedules.
    return context.time_zone->local_time(context.clock->utc_now());
}

} // namespace corvantile::core
