#pragma once

#include "core/core.hpp"
#include "core/queues/queue_mediator.hpp"

namespace corvantile::core {

// CoreQueueMediator: the queue rules' view of the core (queue_mediator.hpp), carried out by the core's own
// operations and parts.
//
// Thread safety: as Core; the copy of the handle is never replaced.
class CoreQueueMediator final : public QueueMediator
{
public:
    explicit CoreQueueMediator(Core core) noexcept
        : core_(std::move(core))
    {}

    boost::asio::awaitable<types::Result<void>> resume_download(types::Uuid id) override;
    boost::asio::awaitable<types::Result<void>> pause_download(types::Uuid id) override;
    boost::asio::awaitable<DownloadIdSet> downloads_at_work() override;
    boost::asio::awaitable<types::Result<std::vector<types::Download>>> queue_downloads(types::Uuid queue_id) override;
    boost::asio::awaitable<types::Result<std::optional<types::Download>>> stored_download(types::Uuid id) override;
    void emit_event(types::CoreEvent event) override;
    runtime::Clock& clock() override;
    runtime::LocalTime local_now() override;

private:
    Core core_;
};

} // namespace corvantile::core
