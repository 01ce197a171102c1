/*
 * Keeps prepared statements for reuse by their SQL text. Every acquire() must be matched by a
 * release(), which either returns the entry to the cache or destroys a loose one. The list runs
 * from the latest acquired to the oldest, and eviction works from its back.
 */
#include "core/storage/statement_cache.hpp"

#include "core/storage/database.hpp"

#include <sqlite3.h>

namespace corvantile::storage {

namespace {

types::Result<std::unique_ptr<CachedStatement>> prepare(sqlite3* database, std::string const& sql)
{
    auto entry = std::make_unique<CachedStatement>();
    entry->sql = sql;
    auto const rc = sqlite3_prepare_v3(database, sql.c_str(), static_cast<int>(sql.size() + 1),
                                       SQLITE_PREPARE_PERSISTENT, &entry->statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(entry->statement);
        return database_error(database);
    }
    auto const count = sqlite3_column_count(entry->statement);
    entry->columns.reserve(static_cast<std::size_t>(count));
    for (auto i = 0; i < count; ++i) {
        auto const* name = sqlite3_column_name(entry->statement, i);
        entry->columns.emplace_back(name != nullptr ? name : "");
    }
    return entry;
}

} // namespace

StatementCache::~StatementCache()
{
    for (auto& entry : entries_) {
        sqlite3_finalize(entry->statement);
    }
}

types::Result<CachedStatement*> StatementCache::acquire(sqlite3* database, std::string const& sql)
{
    if (auto const found = index_.find(sql); found != index_.end()) {
        auto const it = found->second;
        // A prepared statement has one set of bindings and one cursor, so a second user of the
        // same SQL gets an uncached one, owned by the caller until release().
        if ((*it)->in_use) {
            auto loose = prepare(database, sql);
            if (!loose) {
                return loose.error();
            }
            (*loose)->cached = false;
            (*loose)->in_use = true;
            return loose->release();
        }
        // Splicing moves the node without invalidating iterators, so the one kept in index_ stays
        // right.
        entries_.splice(entries_.begin(), entries_, it);
        (*it)->in_use = true;
        return it->get();
    }
    auto entry = prepare(database, sql);
    if (!entry) {
        return entry.error();
    }
    (*entry)->in_use = true;
    entries_.push_front(std::move(*entry));
    index_.emplace(entries_.front()->sql, entries_.begin());
    // The new entry is marked in use, so eviction passes over it and front() still names it.
    evict_beyond_capacity();
    return entries_.front().get();
}

void StatementCache::release(CachedStatement* entry) noexcept
{
    if (!entry->cached) {
        sqlite3_finalize(entry->statement);
        delete entry; // NOLINT(cppcoreguidelines-owning-memory): handed out by acquire() as a loose statement
        return;
    }
    entry->in_use = false;
    // Entries in use may hold the cache above its capacity; their release is when it can shrink.
    evict_beyond_capacity();
}

void StatementCache::evict_beyond_capacity() noexcept
{
    auto it = entries_.end();
    while (entries_.size() > capacity_ && it != entries_.begin()) {
        --it;
        if ((*it)->in_use) {
            continue;
        }
        // The index entry goes first, while the text that names it still exists. With capacity 2
        // and three entries, the oldest in use, the middle one is evicted if free.
        index_.erase((*it)->sql);
        sqlite3_finalize((*it)->statement);
        it = entries_.erase(it);
    }
}

} // namespace corvantile::storage
