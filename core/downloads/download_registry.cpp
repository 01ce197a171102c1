#include "core/downloads/download_registry.hpp"

#include <boost/system/system_error.hpp>

namespace corvantile::core {

namespace {

// A gated change in progress: the registry's read lock, so that no cancel or new start comes in between.
class RegistryHold final : public engine::RunGate::Hold
{
public:
    RegistryHold(runtime::AsyncRwLock::ReadGuard guard, UserFields const& fields)
        : guard_(std::move(guard))
        , fields_(fields)
    {}

    void apply_user_edits(types::Download& record) const override { fields_.apply_to(record); }

private:
    runtime::AsyncRwLock::ReadGuard guard_;
    UserFields const& fields_; // the entry's, which cannot change while the read lock is held
};

class RegistryRunGate final : public engine::RunGate
{
public:
    RegistryRunGate(std::shared_ptr<DownloadRegistry> registry,
                    types::Uuid id,
                    std::uint64_t generation,
                    EndMarkHook on_end_mark)
        : registry_(std::move(registry))
        , id_(id)
        , generation_(generation)
        , on_end_mark_(std::move(on_end_mark))
    {}

    boost::asio::awaitable<std::unique_ptr<Hold>> hold() override
    {
        auto guard = co_await registry_->lock.read();
        auto const* entry = registry_->current(id_, generation_);
        if (entry == nullptr) {
            co_return nullptr;
        }
        co_return std::make_unique<RegistryHold>(std::move(guard), entry->user_fields);
    }

    boost::asio::awaitable<bool> ending(bool pausing) override
    {
        if (on_end_mark_) {
            co_await on_end_mark_(id_, EndMark::Before);
        }
        auto withdrawn = false;
        {
            auto const guard = co_await registry_->lock.write();
            if (auto* entry = registry_->current(id_, generation_)) {
                // A resume clears the flag only under the lock and only while the entry is not marked, so the
                // flag read here decides the race: cleared, the run goes on; still set, no resume can unpause it.
                withdrawn = pausing && !entry->pause_flag->load();
                entry->ending = !withdrawn;
            }
        }
        if (on_end_mark_) {
            co_await on_end_mark_(id_, EndMark::After);
        }
        co_return !withdrawn;
    }

private:
    std::shared_ptr<DownloadRegistry> registry_;
    types::Uuid id_;
    std::uint64_t generation_;
    EndMarkHook on_end_mark_;
};

} // namespace

void RunEnd::signal()
{
    auto lock = runtime::detail::WaitList::Lock{waiters_};
    ended_ = true;
    waiters_.wake_all(lock);
}

boost::asio::awaitable<void> RunEnd::wait()
{
    auto const ec = co_await waiters_.wait(0, [this] { return ended_; });
    if (ec) {
        throw boost::system::system_error(ec);
    }
}

UserFields UserFields::of(types::Download const& download)
{
    return UserFields{download.destination, download.category_id, download.speed_limit, download.queue_id};
}

void UserFields::apply_to(types::Download& download) const
{
    download.destination = destination;
    download.category_id = category_id;
    download.speed_limit = speed_limit;
    download.queue_id = queue_id;
}

ActiveDownload* DownloadRegistry::current(types::Uuid const& id, std::uint64_t generation)
{
    auto const found = active.find(id);
    return found != active.end() && found->second.generation == generation ? &found->second : nullptr;
}

std::shared_ptr<engine::RunGate> make_run_gate(std::shared_ptr<DownloadRegistry> registry,
                                               types::Uuid id,
                                               std::uint64_t generation,
                                               EndMarkHook on_end_mark)
{
    return std::make_shared<RegistryRunGate>(std::move(registry), id, generation, std::move(on_end_mark));
}

} // namespace corvantile::core
