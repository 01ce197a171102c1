/*
 * Wraps SQLite handles in objects that release them, and turns its return codes into results.
 * Connection::open gives the handle, prepare() lends a cached statement, bind() fills it, step()
 * advances it and Row reads the columns it stands on. A borrowed statement goes back to the cache
 * when its Statement is destroyed, so Statements, Rows and Transactions must be gone before their
 * Connection. Transaction works through execute_batch and rolls back unless commit() took the
 * connection from it.
 */
#include "core/storage/database.hpp"

#include "core/storage/statement_cache.hpp"

#include <sqlite3.h>

#include <utility>

namespace corvantile::storage {

// Call it right after the failing call: a later call on the same connection may replace the
// message.
types::CoreError database_error(sqlite3* database)
{
    auto const* message = sqlite3_errmsg(database);
    return types::CoreError::Database{message != nullptr ? message : "unknown SQLite error"};
}

// ---- Row ----

int Row::index(std::string_view column) const noexcept
{
    // The match is case-sensitive, and when a query yields the same name twice the first column
    // wins.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i] == column) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Ask this, or is_text(), before text(): once SQLite has converted a value, the type it reports is
// undefined.
bool Row::is_null(std::string_view column) const noexcept
{
    auto const i = index(column);
    return i < 0 || sqlite3_column_type(statement_, i) == SQLITE_NULL;
}

bool Row::is_text(std::string_view column) const noexcept
{
    auto const i = index(column);
    return i >= 0 && sqlite3_column_type(statement_, i) == SQLITE_TEXT;
}

std::int64_t Row::integer(std::string_view column) const noexcept
{
    auto const i = index(column);
    return i < 0 ? 0 : sqlite3_column_int64(statement_, i);
}

std::string Row::text(std::string_view column) const
{
    auto const i = index(column);
    if (i < 0) {
        return {};
    }
    auto const* bytes = sqlite3_column_text(statement_, i);
    if (bytes == nullptr) {
        return {};
    }
    // The size is asked for after the text, so it counts the UTF-8 bytes just produced; passing it
    // on keeps embedded zero bytes.
    auto const size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, i));
    return std::string{reinterpret_cast<char const*>(bytes), size};
}

std::optional<std::int64_t> Row::optional_integer(std::string_view column) const noexcept
{
    // Keeps a stored 0 apart from NULL, which integer() alone would both give as 0.
    if (is_null(column)) {
        return std::nullopt;
    }
    return integer(column);
}

std::optional<std::string> Row::optional_text(std::string_view column) const
{
    if (is_null(column)) {
        return std::nullopt;
    }
    return text(column);
}

// ---- Statement ----

Statement::Statement(sqlite3* database, StatementCache* cache, CachedStatement* entry) noexcept
    : database_(database)
    , cache_(cache)
    , entry_(entry)
{}

Statement::Statement(Statement&& other) noexcept
    : database_(other.database_)
    , cache_(other.cache_)
    , entry_(std::exchange(other.entry_, nullptr))
    , bind_error_(other.bind_error_)
{}

Statement::~Statement()
{
    if (entry_ != nullptr) {
        // A reset alone keeps the bindings, so they are cleared too: the next borrower must not
        // run with old values.
        sqlite3_reset(entry_->statement);
        sqlite3_clear_bindings(entry_->statement);
        cache_->release(entry_);
    }
}

Statement& Statement::bind(int position, std::int64_t value)
{
    auto const rc = sqlite3_bind_int64(entry_->statement, position, value);
    // The first failure is kept; a later bind that succeeds does not clear it, so step() still
    // refuses.
    if (rc != SQLITE_OK && bind_error_ == 0) {
        bind_error_ = rc;
    }
    return *this;
}

Statement& Statement::bind(int position, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
    auto const rc =
        sqlite3_bind_text64(entry_->statement, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK && bind_error_ == 0) {
        bind_error_ = rc;
    }
    return *this;
}

Statement& Statement::bind(int position, std::nullptr_t)
{
    auto const rc = sqlite3_bind_null(entry_->statement, position);
    if (rc != SQLITE_OK && bind_error_ == 0) {
        bind_error_ = rc;
    }
    return *this;
}

types::Result<bool> Statement::step()
{
    // The text comes from the saved code, because later binds may have replaced the connection's
    // own message.
    if (bind_error_ != 0) {
        return types::CoreError::Database{sqlite3_errstr(bind_error_)};
    }
    auto const rc = sqlite3_step(entry_->statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Taken before the reset below, while the connection still describes this step.
    auto error = database_error(database_);
    // A failed step leaves the statement needing a reset before the connection can run it again.
    sqlite3_reset(entry_->statement);
    return error;
}

types::Result<void> Statement::run()
{
    while (true) {
        auto const more = step();
        if (!more) {
            return more.error();
        }
        if (!*more) {
            return {};
        }
    }
}

Row Statement::row() const noexcept
{
    return Row{entry_->statement, entry_->columns};
}

// ---- Connection ----

Connection::Connection(sqlite3* database, std::size_t cache_capacity, std::uint64_t serial)
    : database_(database)
    , cache_(std::make_unique<StatementCache>(cache_capacity))
    , serial_(serial)
{}

Connection::~Connection()
{
    cache_.reset(); // every statement is finalized before the connection closes
    sqlite3_close_v2(database_);
}

types::Result<std::unique_ptr<Connection>> Connection::open(ConnectionSettings const& settings, std::uint64_t serial)
{
    sqlite3* database = nullptr;
    auto const flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(settings.file.c_str(), &database, flags, nullptr) != SQLITE_OK) {
        // A failed open normally still returns a handle, which must be closed; closing null does
        // nothing.
        auto error = database != nullptr ? database_error(database)
                                         : types::CoreError{types::CoreError::Database{"out of memory"}};
        sqlite3_close_v2(database);
        return error;
    }
    // From here the Connection owns the handle, so the early return below closes it.
    auto connection = std::unique_ptr<Connection>{new Connection(database, settings.statement_cache_capacity, serial)};
    sqlite3_busy_timeout(database, static_cast<int>(settings.busy_timeout.count()));
    // Foreign key enforcement is a per-connection setting, and SQLite ignores a change to it
    // inside a transaction, so it is set before other work begins.
    if (auto applied = connection->execute_batch("PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON;"); !applied) {
        return applied.error();
    }
    return connection;
}

types::Result<void> Connection::execute_batch(std::string const& sql)
{
    char* message = nullptr;
    // Statements that ran before the failing one keep their effect unless a surrounding
    // transaction is rolled back.
    auto const rc = sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        auto error = types::CoreError::Database{message != nullptr ? message : sqlite3_errstr(rc)};
        sqlite3_free(message);
        return error;
    }
    return {};
}

types::Result<Statement> Connection::prepare(std::string const& sql)
{
    auto entry = cache_->acquire(database_, sql);
    if (!entry) {
        return entry.error();
    }
    return Statement{database_, cache_.get(), *entry};
}

bool Connection::in_transaction() const noexcept
{
    return sqlite3_get_autocommit(database_) == 0;
}

// ---- Transaction ----

types::Result<Transaction> Transaction::begin(Connection& connection, std::string const& begin)
{
    if (auto started = connection.execute_batch(begin); !started) {
        return started.error();
    }
    return Transaction{connection};
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr))
{}

Transaction::~Transaction()
{
    // SQLite itself ends the transaction on some errors, such as a full disk; a ROLLBACK would
    // then fail, hence the check.
    if (connection_ != nullptr && connection_->in_transaction()) {
        [[maybe_unused]] auto const rolled_back = connection_->execute_batch("ROLLBACK");
    }
}

types::Result<void> Transaction::commit()
{
    // Emptied first, so the destructor has nothing left to do. commit() may thus be called once,
    // and not on a moved-from Transaction.
    auto* connection = std::exchange(connection_, nullptr);
    auto committed = connection->execute_batch("COMMIT");
    // A COMMIT refused as busy leaves the transaction open; without the rollback the connection
    // would go on inside it.
    if (!committed && connection->in_transaction()) {
        [[maybe_unused]] auto const rolled_back = connection->execute_batch("ROLLBACK");
    }
    return committed;
}

} // namespace corvantile::storage
