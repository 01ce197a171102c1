/*
 * Decides, under one reader-writer lock, which run of a download may still be steered and may
 * still record anything. A start passes through add_run(), which hands the new run a generation
 * and the end of the run before it; the task then reaches its entry through the gate, whose calls
 * look it up by identifier and generation. Cancelling or removing takes the entry out, so the old
 * run's later gate calls find nothing, while its end stays in runs_ until run_ended(). Work that
 * adds, drops or marks entries takes the write lock; pausing and unpausing need just the read lock
 * because the flag is atomic.
 */
#include "core/downloads/download_registry.hpp"

namespace corvantile::core {

namespace {

// A gated change in progress: the registry holding the run's entry in place.
class RegistryHold final : public engine::RunGate::Hold
{
public:
    // Takes over the read guard inside the RunHold, so the registry stays read-locked until this
    // object is destroyed. A run must drop it before calling ending(): mark_ending() needs the
    // write lock, which this guard keeps out.
    explicit RegistryHold(DownloadRegistry::RunHold hold)
        : hold_(std::move(hold))
    {}

    // edit() replaces the entry's fields under the write lock, so the four values copied here
    // belong to one and the same edit.
    void apply_user_edits(types::Download& record) const override { hold_.entry().user_fields.apply_to(record); }

private:
    DownloadRegistry::RunHold hold_;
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
        auto held = co_await registry_->hold(id_, generation_);
        if (!held) {
            // Null tells the run that it was cancelled or replaced, and that what it was about to
            // record must be dropped.
            co_return nullptr;
        }
        co_return std::make_unique<RegistryHold>(std::move(*held));
    }

    boost::asio::awaitable<bool> ending(bool pausing) override
    {
        // Both hook calls run outside the registry's lock, which mark_ending() takes and releases
        // within its own call. The second one is awaited also when the run turns out not to end.
        if (on_end_mark_) {
            co_await on_end_mark_(id_, EndMark::Before);
        }
        auto const ends = co_await registry_->mark_ending(id_, generation_, pausing);
        if (on_end_mark_) {
            co_await on_end_mark_(id_, EndMark::After);
        }
        co_return ends;
    }

private:
    // Owning a share keeps the registry alive for as long as a task still holds its gate.
    std::shared_ptr<DownloadRegistry> registry_;
    types::Uuid id_;
    std::uint64_t generation_;
    EndMarkHook on_end_mark_;
};

} // namespace

UserFields UserFields::of(types::Download const& download)
{
    // The values follow the declaration order of UserFields. A field added there must be added
    // here and in apply_to() as well, or a run's save would put its older value back.
    return UserFields{download.destination, download.category_id, download.speed_limit, download.queue_id};
}

void UserFields::apply_to(types::Download& download) const
{
    download.destination = destination;
    download.category_id = category_id;
    download.speed_limit = speed_limit;
    download.queue_id = queue_id;
}

boost::asio::awaitable<DownloadRegistry::Added> DownloadRegistry::add_run(types::Uuid id, Launch const& launch)
{
    auto const guard = co_await lock_.write();
    if (removed_.contains(id)) {
        co_return Added::Removed;
    }
    if (active_.contains(id)) {
        co_return Added::AlreadyRunning;
    }
    auto end = std::make_shared<runtime::RunEnd>();
    // For a first run the lookup creates an empty slot, so previous is null. After a cancel the
    // slot still holds the old run's end even though active_ has no entry, and that is how the new
    // run learns what to wait for.
    auto previous = std::exchange(runs_[id], end);
    active_.emplace(id, launch(RunTicket{next_generation_++, std::move(previous), std::move(end)}));
    co_return Added::Started;
}

boost::asio::awaitable<void>
DownloadRegistry::run_ended(types::Uuid id, std::uint64_t generation, std::shared_ptr<runtime::RunEnd> const& end)
{
    auto const guard = co_await lock_.write();
    // The two checks are separate because a cancelled run has no entry but may still be the latest
    // in runs_. Example: run 1 is cancelled and run 2 starts; when run 1 ends, the entry names
    // generation 2 and runs_ holds the end of run 2, so neither is touched.
    if (current(id, generation) != nullptr) {
        active_.erase(id);
    }
    if (auto const found = runs_.find(id); found != runs_.end() && found->second == end) {
        runs_.erase(found);
    }
}

boost::asio::awaitable<types::Result<void>> DownloadRegistry::cancel(types::Uuid id, CancelRecord const& record)
{
    auto const guard = co_await lock_.write();
    // Counted even without an entry, since a resume may be waiting for a run that has already lost
    // its entry. If it noted 2 before waiting and reads 3 afterwards, a cancel came in between.
    ++cancels_[id];
    auto const found = active_.find(id);
    auto const had_entry = found != active_.end();
    if (had_entry) {
        // The task shares this flag, so it sees the cancel after the entry is gone. The store has
        // to come before the erase, which invalidates the iterator.
        found->second.cancel_flag->store(true);
        active_.erase(found);
    }
    // The callback runs with the write lock held, so it must not await a member of this registry:
    // that member would wait for the lock forever.
    co_return co_await record(had_entry);
}

boost::asio::awaitable<void> DownloadRegistry::remove(types::Uuid id)
{
    auto const guard = co_await lock_.write();
    removed_.insert(id);
    ++cancels_[id];
    if (auto const found = active_.find(id); found != active_.end()) {
        found->second.cancel_flag->store(true);
        active_.erase(found);
    }
}

boost::asio::awaitable<void> DownloadRegistry::keep(types::Uuid id)
{
    auto const guard = co_await lock_.write();
    // Lifts just the mark: a run cancelled by remove() is not brought back, and its cancel stays
    // counted.
    removed_.erase(id);
}

boost::asio::awaitable<bool> DownloadRegistry::is_removed(types::Uuid id)
{
    auto const guard = co_await lock_.read();
    co_return removed_.contains(id);
}

boost::asio::awaitable<types::Result<DownloadRegistry::Edited>> DownloadRegistry::edit(types::Uuid id,
                                                                                       RecordChange const& change)
{
    auto const guard = co_await lock_.write();
    if (removed_.contains(id)) {
        co_return types::CoreError{types::CoreError::NotFound{id}};
    }
    // A failed change returns before the entry is touched, so the run keeps the fields and rate it
    // had. As in cancel(), the callback must not call back into the registry.
    auto changed = co_await change();
    if (!changed) {
        co_return changed.error();
    }
    auto edited = Edited{std::move(changed->record)};
    if (auto const found = active_.find(id); found != active_.end()) {
        found->second.user_fields = UserFields::of(edited.record);
        if (changed->rate.changes_rate()) {
            co_await found->second.rate_limiter.set_limit(limiter_rate(changed->rate.limit()));
            // Set only when a registered run was really retuned; without an entry the caller sees
            // the default, unchanged.
            edited.running_rate = changed->rate;
        }
    }
    co_return edited;
}

boost::asio::awaitable<DownloadRegistry::PauseRaised>
DownloadRegistry::raise_pause(types::Uuid id, std::function<void()> const& announce)
{
    auto const guard = co_await lock_.read();
    auto const found = active_.find(id);
    if (found == active_.end()) {
        co_return PauseRaised{};
    }
    auto const& entry = found->second;
    // The ending mark is written under the write lock, so it cannot change between this check and
    // the store below.
    if (entry.ending) {
        co_return PauseRaised{.outcome = PauseRaised::Outcome::Ending, .generation = entry.generation};
    }
    entry.pause_flag->store(true);
    announce();
    co_return PauseRaised{.outcome = PauseRaised::Outcome::Raised, .generation = entry.generation};
}

boost::asio::awaitable<DownloadRegistry::ResumeInPlace> DownloadRegistry::resume_in_place(types::Uuid id,
                                                                                          SpeedLimit limit)
{
    auto const guard = co_await lock_.read();
    auto const found = active_.find(id);
    if (found == active_.end()) {
        co_return ResumeInPlace{};
    }
    auto& entry = found->second;
    if (entry.ending) {
        co_return ResumeInPlace{.outcome = ResumeInPlace::Outcome::Ending,
                                .generation = entry.generation,
                                .ending_run = entry.task,
                                .cancels_before = cancel_count_locked(id)};
    }
    // A run waiting in mark_ending() gets the write lock after this function has released its own,
    // and then finds the flag cleared.
    entry.pause_flag->store(false);
    co_await entry.rate_limiter.set_limit(limiter_rate(limit));
    co_return ResumeInPlace{.outcome = ResumeInPlace::Outcome::Unpaused,
                            .generation = entry.generation,
                            .ending_run = nullptr,
                            .cancels_before = 0};
}

boost::asio::awaitable<std::optional<DownloadRegistry::RunHold>> DownloadRegistry::hold(types::Uuid id,
                                                                                        std::uint64_t generation)
{
    auto guard = co_await lock_.read();
    auto const* entry = current(id, generation);
    if (entry == nullptr) {
        co_return std::nullopt;
    }
    // The guard moves along with the pointer: the entry's address stays valid because erasing it
    // needs the write lock.
    co_return RunHold{std::move(guard), *entry};
}

boost::asio::awaitable<bool> DownloadRegistry::mark_ending(types::Uuid id, std::uint64_t generation, bool pausing)
{
    auto const guard = co_await lock_.write();
    auto* entry = current(id, generation);
    if (entry == nullptr) {
        // A run that is no longer current must stop too, so it is told to end; hold() gives it
        // nothing to record through.
        co_return true;
    }
    // A resume clears the flag only under the lock and only while the entry is not marked, so the flag read here
    // decides the race: cleared, the run goes on; still set, no resume can unpause it.
    auto const withdrawn = pausing && !entry->pause_flag->load();
    // With pausing true and the flag cleared, withdrawn is true, the entry stays unmarked and the
    // run is told false: carry on. With pausing false, as when a transfer has completed, the flag
    // is not consulted and the run ends even if a pause was raised.
    entry->ending = !withdrawn;
    co_return !withdrawn;
}

boost::asio::awaitable<std::shared_ptr<runtime::RunEnd>> DownloadRegistry::latest_run(types::Uuid id) const
{
    auto const guard = co_await lock_.read();
    auto const found = runs_.find(id);
    // A cancelled run is still found here while it winds down, although is_registered() already
    // answers false for it.
    co_return found != runs_.end() ? found->second : nullptr;
}

boost::asio::awaitable<std::uint64_t> DownloadRegistry::cancel_count(types::Uuid id) const
{
    auto const guard = co_await lock_.read();
    co_return cancel_count_locked(id);
}

boost::asio::awaitable<bool> DownloadRegistry::is_registered(types::Uuid id) const
{
    auto const guard = co_await lock_.read();
    co_return active_.contains(id);
}

boost::asio::awaitable<DownloadIds> DownloadRegistry::unended_runs() const
{
    auto ids = DownloadIds{};
    auto const guard = co_await lock_.read();
    for (auto const& [id, entry] : active_) {
        if (!entry.ending) {
            ids.insert(id);
        }
    }
    co_return ids;
}

std::shared_ptr<engine::RunGate>
DownloadRegistry::run_gate(types::Uuid id, std::uint64_t generation, EndMarkHook on_end_mark)
{
    // Requires the registry to be owned by a shared_ptr; otherwise shared_from_this() throws.
    return std::make_shared<RegistryRunGate>(shared_from_this(), id, generation, std::move(on_end_mark));
}

ActiveDownload* DownloadRegistry::current(types::Uuid const& id, std::uint64_t generation)
{
    auto const found = active_.find(id);
    // The pointer is good just while the caller holds the lock.
    return found != active_.end() && found->second.generation == generation ? &found->second : nullptr;
}

std::uint64_t DownloadRegistry::cancel_count_locked(types::Uuid const& id) const
{
    // Looked up with find() because callers may hold just the read lock, under which nothing may
    // be inserted; a download never cancelled counts as 0.
    auto const found = cancels_.find(id);
    return found != cancels_.end() ? found->second : 0;
}

} // namespace corvantile::core
