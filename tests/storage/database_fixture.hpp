#pragma once

#include "core/runtime/blocking_pool.hpp"
#include "core/storage/database.hpp"
#include "core/storage/password_sealer.hpp"
#include "core/storage/persistence.hpp"
#include "types/download.hpp"

#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::test {

// A reversible stand-in for the program's sealer: "test1:" followed by the bytes in hexadecimal, so a sealed
// password never shows its plain bytes. The switches play a lost key.
class FakeSealer final : public storage::PasswordSealer
{
public:
    static auto constexpr Prefix = std::string_view{"test1:"};

    [[nodiscard]] std::optional<std::string> seal(std::string_view plain) const override;
    [[nodiscard]] std::optional<std::string> open(std::string_view stored) const override;
    [[nodiscard]] bool is_sealed(std::string_view stored) const override { return stored.starts_with(Prefix); }

    std::atomic<bool> can_seal{true};
    std::atomic<bool> can_open{true};
};

// A data folder in a sandbox, a runtime thread for the test's coroutines and a blocking pool for the database.
class DatabaseTest : public ::testing::Test
{
protected:
    template<class T>
    T run(boost::asio::awaitable<T> task)
    {
        return run_async(io_, std::move(task));
    }

    // Opens the data folder and applies the schema and migrations; fails the test (by throwing) on an error.
    storage::Persistence open_database(storage::PersistenceOptions options = {});

    [[nodiscard]] std::filesystem::path data_folder() const { return sandbox_ / "data"; }
    [[nodiscard]] std::filesystem::path database_file() const { return data_folder() / storage::DatabaseFileName; }

    // A connection of its own on the database file, outside any pool: for hand-made rows and for checks.
    [[nodiscard]] std::unique_ptr<storage::Connection> raw_connection() const;

    // Every row of `sql`, each as its columns' texts joined by "|" (NULL as "NULL").
    [[nodiscard]] std::vector<std::string> query(std::string const& sql) const;
    // The one value of `sql`.
    [[nodiscard]] std::string query_value(std::string const& sql) const;
    void execute(std::string const& sql) const;

    // The file's bytes, and those of a -journal or -wal file beside it, after a checkpoint.
    [[nodiscard]] std::string database_bytes() const;

    Sandbox sandbox_;
    boost::asio::io_context io_;
    runtime::BlockingPool blocking_{storage::blocking_threads_for({})};
};

// Options with a clock and a sealer of the test's choice, the rest the program's.
[[nodiscard]] storage::PersistenceOptions options_with(runtime::Clock* clock,
                                                       std::shared_ptr<storage::PasswordSealer const> sealer = {});

// A download with every optional field set and three segments, the last open-ended.
[[nodiscard]] types::Download full_download(types::Uuid queue_id, std::string_view created_at);

[[nodiscard]] types::UtcTime time_of(std::string_view text);
[[nodiscard]] types::Uuid uuid_of(std::string_view text);

} // namespace corvantile::test
