#pragma once

#include "types/core_error.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvantile::storage {

// A thin RAII layer over the SQLite C API: one Connection, the Statements it prepares, the Row a statement is
// on, and a Transaction.
//
// MODEL
//   Every connection enforces foreign keys, zeroes deleted content (secure_delete, so a replaced password does
//   not linger in free pages) and waits up to its busy timeout for a lock held by another connection. Journal
//   mode, page size and the other file settings stay SQLite's defaults. Statements are prepared once per
//   connection and kept in its StatementCache; a Statement borrows one and resets it when it goes.
//   Every failure is a CoreError Database carrying SQLite's own message.
//
// Thread safety: a Connection, and every Statement and Row of it, is used by one thread at a time (the pool
// hands a connection to one job at a time).

class StatementCache;
struct CachedStatement;

// Settings applied to every connection when it opens.
struct ConnectionSettings
{
    std::filesystem::path file;
    std::chrono::milliseconds busy_timeout{5000};
    std::size_t statement_cache_capacity = 100;
};

// The current row of a statement. Columns are read by name; a NULL, or a name the statement does not have,
// reads as 0, the empty text or absent.
class Row
{
public:
    Row(sqlite3_stmt* statement, std::vector<std::string> const& columns) noexcept
        : statement_(statement)
        , columns_(columns)
    {}

    [[nodiscard]] bool is_null(std::string_view column) const noexcept;
    // Whether the value's storage class is TEXT.
    [[nodiscard]] bool is_text(std::string_view column) const noexcept;
    [[nodiscard]] std::int64_t integer(std::string_view column) const noexcept;
    [[nodiscard]] std::string text(std::string_view column) const;
    [[nodiscard]] std::optional<std::int64_t> optional_integer(std::string_view column) const noexcept;
    [[nodiscard]] std::optional<std::string> optional_text(std::string_view column) const;

private:
    [[nodiscard]] int index(std::string_view column) const noexcept;

    sqlite3_stmt* statement_;
    std::vector<std::string> const& columns_;
};

// A prepared statement borrowed from its connection's cache; reset, with its bindings cleared, when it goes.
class Statement
{
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;
    ~Statement();

    // Positions start at 1. A failed bind is reported by the next step() or run().
    Statement& bind(int position, std::int64_t value);
    Statement& bind(int position, std::string_view text);
    Statement& bind(int position, std::nullptr_t);
    template<class T>
    Statement& bind(int position, std::optional<T> const& value)
    {
        return value ? bind(position, *value) : bind(position, nullptr);
    }

    // Binds the values to positions 1, 2, ...
    template<class... Values>
    Statement& bind_all(Values const&... values)
    {
        auto position = 0;
        (bind(++position, values), ...);
        return *this;
    }

    // True when a row is ready, false when the statement is done.
    [[nodiscard]] types::Result<bool> step();
    // Steps to the end, ignoring rows.
    [[nodiscard]] types::Result<void> run();
    // The current row; valid until the next step.
    [[nodiscard]] Row row() const noexcept;

    // Steps through every row, calling `on_row(Row const&)`; stops at the first failure.
    template<class OnRow>
    [[nodiscard]] types::Result<void> for_each_row(OnRow on_row)
    {
        while (true) {
            auto const more = step();
            if (!more) {
                return more.error();
            }
            if (!*more) {
                return {};
            }
            on_row(row());
        }
    }

private:
    friend class Connection;
    Statement(sqlite3* database, StatementCache* cache, CachedStatement* entry) noexcept;

    sqlite3* database_;
    StatementCache* cache_;
    CachedStatement* entry_;
    int bind_error_ = 0;
};

class Connection
{
public:
    // Opens (creating when missing) the file read-write and applies the per-connection settings. `serial`
    // tells connections apart (the pool numbers them).
    [[nodiscard]] static types::Result<std::unique_ptr<Connection>> open(ConnectionSettings const& settings,
                                                                         std::uint64_t serial = 0);

    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;
    Connection(Connection&&) = delete;
    Connection& operator=(Connection&&) = delete;
    ~Connection();

    // Runs a text of several statements, one after another; the first failure stops it.
    [[nodiscard]] types::Result<void> execute_batch(std::string const& sql);

    // The cached statement for `sql`, prepared on first use.
    [[nodiscard]] types::Result<Statement> prepare(std::string const& sql);

    // Prepares, binds and runs one statement.
    template<class... Values>
    [[nodiscard]] types::Result<void> execute(std::string const& sql, Values const&... values)
    {
        auto statement = prepare(sql);
        if (!statement) {
            return statement.error();
        }
        statement->bind_all(values...);
        return statement->run();
    }

    // Whether a transaction is open (the connection is not in autocommit mode).
    [[nodiscard]] bool in_transaction() const noexcept;
    [[nodiscard]] std::uint64_t serial() const noexcept { return serial_; }
    [[nodiscard]] sqlite3* handle() const noexcept { return database_; }

private:
    Connection(sqlite3* database, std::size_t cache_capacity, std::uint64_t serial);

    sqlite3* database_;
    std::unique_ptr<StatementCache> cache_;
    std::uint64_t serial_;
};

// An explicit transaction, rolled back when it goes without a commit.
class Transaction
{
public:
    // `begin` is the statement that opens it: "BEGIN", or "BEGIN IMMEDIATE" to take the write lock at once.
    [[nodiscard]] static types::Result<Transaction> begin(Connection& connection, std::string const& begin = "BEGIN");

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(Transaction const&) = delete;
    Transaction& operator=(Transaction const&) = delete;
    ~Transaction();

    [[nodiscard]] types::Result<void> commit();

private:
    explicit Transaction(Connection& connection) noexcept
        : connection_(&connection)
    {}

    Connection* connection_;
};

// The CoreError Database for the last failure on `database`.
[[nodiscard]] types::CoreError database_error(sqlite3* database);

} // namespace corvantile::storage
