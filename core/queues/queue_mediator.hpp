#pragma once

#include "core/runtime/clock.hpp"
#include "core/runtime/time_zone.hpp"
#include "types/core_error.hpp"
#include "types/core_event.hpp"
#include "types/download.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/container_hash/hash.hpp>

#include <optional>
#include <unordered_set>
#include <vector>

namespace corvantile::core {

using DownloadIdSet = std::unordered_set<types::Uuid, boost::hash<types::Uuid>>;

// QueueMediator: what the queue rules need of the rest of the core, and nothing more.
//
// MODEL
//   The queue manager, its advance listener and the scheduler decide which download starts or stops when; the
//   mediator carries out those decisions and answers their questions about downloads. The core implements it
//   (core_queue_mediator.hpp); tests may pass a fake.
//
// RULES
//   The queue code never keeps a mediator that holds the core beyond a call, except the background tasks, which
//   hold theirs until the core stops them: the core owns the queue manager, so a kept mediator would keep the core
//   alive forever.
//
// Thread safety: every member may be called from any worker thread, concurrently.
class QueueMediator
{
public:
    virtual ~QueueMediator() = default;

    // Sets a stored download going, whatever its status or its queue's limit. NotFound without a record.
    virtual boost::asio::awaitable<types::Result<void>> resume_download(types::Uuid id) = 0;
    // Stops a download and records "paused", whether or not it was running.
    virtual boost::asio::awaitable<types::Result<void>> pause_download(types::Uuid id) = 0;
    // The downloads whose plain run has not marked itself ending or whose streaming job has not been stopped.
    [[nodiscard]] virtual boost::asio::awaitable<DownloadIdSet> downloads_at_work() = 0;
    // A queue's stored downloads, newest first.
    [[nodiscard]] virtual boost::asio::awaitable<types::Result<std::vector<types::Download>>>
    queue_downloads(types::Uuid queue_id) = 0;
    // The stored download; none without a record.
    [[nodiscard]] virtual boost::asio::awaitable<types::Result<std::optional<types::Download>>>
    stored_download(types::Uuid id) = 0;
    // Sends on the core's event channel.
    virtual void emit_event(types::CoreEvent event) = 0;
    // The clock the schedules tick by, and the local time it reads now.
    [[nodiscard]] virtual runtime::Clock& clock() = 0;
    [[nodiscard]] virtual runtime::LocalTime local_now() = 0;
};

} // namespace corvantile::core
