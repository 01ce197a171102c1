#pragma once

#include "types/core_error.hpp"

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvantile::storage {

// One prepared statement with its column names.
struct CachedStatement
{
    std::string sql;
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> columns;
    bool in_use = false;
    bool cached = true; // false: prepared beside the cache because the cached one was busy; finalized on release
};

// StatementCache: the prepared statements of one connection, keyed by their SQL text.
//
// MODEL
//   Each text is prepared once and reused. Past `capacity` the least recently used statement that is not in
//   use is finalized. The statements of load_queue_downloads differ by their number of placeholders, so a
//   busy connection sees many texts; the bound keeps memory flat. A text asked for while its statement is still
//   in use (a nested query) gets a fresh statement that is finalized when released.
//
// Thread safety: none; it belongs to one Connection.
class StatementCache
{
public:
    explicit StatementCache(std::size_t capacity) noexcept
        : capacity_(capacity)
    {}
    StatementCache(StatementCache const&) = delete;
    StatementCache& operator=(StatementCache const&) = delete;
    StatementCache(StatementCache&&) = delete;
    StatementCache& operator=(StatementCache&&) = delete;
    ~StatementCache();

    // The statement for `sql`, marked in use; prepared on a miss.
    [[nodiscard]] types::Result<CachedStatement*> acquire(sqlite3* database, std::string const& sql);
    // Gives back a statement taken with acquire(); the caller has reset it.
    void release(CachedStatement* entry) noexcept;

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

private:
    using Entries = std::list<std::unique_ptr<CachedStatement>>;

    void evict_beyond_capacity() noexcept;

    std::size_t capacity_;
    Entries entries_; // most recently used first
    std::unordered_map<std::string_view, Entries::iterator> index_;
};

} // namespace corvantile::storage
