#include "tests/storage/database_fixture.hpp"

#include "core/storage/migrations.hpp"
#include "types/time.hpp"
#include "types/uuid.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <sqlite3.h>

namespace corvantile::test {

std::optional<std::string> FakeSealer::seal(std::string_view plain) const
{
    if (!can_seal) {
        return std::nullopt;
    }
    auto sealed = std::string{Prefix};
    for (auto const c : plain) {
        sealed += fmt::format("{:02x}", static_cast<unsigned char>(c));
    }
    return sealed;
}

std::optional<std::string> FakeSealer::open(std::string_view stored) const
{
    if (!can_open || !is_sealed(stored) || stored.size() % 2 != 0) {
        return std::nullopt;
    }
    auto plain = std::string{};
    for (auto i = Prefix.size(); i < stored.size(); i += 2) {
        plain += static_cast<char>(std::stoi(std::string{stored.substr(i, 2)}, nullptr, 16));
    }
    return plain;
}

storage::Persistence DatabaseTest::open_database(storage::PersistenceOptions options)
{
    auto persistence = run(storage::Persistence::open(data_folder(), blocking_, std::move(options))).value();
    run(storage::run_migrations(persistence)).value();
    return persistence;
}

std::unique_ptr<storage::Connection> DatabaseTest::raw_connection() const
{
    return storage::Connection::open(storage::ConnectionSettings{database_file()}).value();
}

std::vector<std::string> DatabaseTest::query(std::string const& sql) const
{
    auto connection = raw_connection();
    auto rows = std::vector<std::string>{};
    auto* database = connection->handle();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(database));
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto row = std::string{};
        for (auto i = 0; i < sqlite3_column_count(statement); ++i) {
            if (i > 0) {
                row += "|";
            }
            auto const* text = sqlite3_column_text(statement, i);
            row += text == nullptr ? "NULL" : reinterpret_cast<char const*>(text);
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

std::string DatabaseTest::query_value(std::string const& sql) const
{
    auto const rows = query(sql);
    if (rows.size() != 1) {
        throw std::runtime_error(fmt::format("expected one row from {}, got {}", sql, rows.size()));
    }
    return rows.front();
}

void DatabaseTest::execute(std::string const& sql) const
{
    raw_connection()->execute_batch(sql).value();
}

std::string DatabaseTest::database_bytes() const
{
    execute("PRAGMA wal_checkpoint(TRUNCATE);");
    auto bytes = std::string{};
    for (auto const* suffix : {"", "-journal", "-wal"}) {
        auto file = std::ifstream{database_file().string() + suffix, std::ios::binary};
        bytes.append(std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{});
    }
    return bytes;
}

storage::PersistenceOptions options_with(runtime::Clock* clock, std::shared_ptr<storage::PasswordSealer const> sealer)
{
    auto options = storage::PersistenceOptions{};
    options.clock = clock;
    options.sealer = std::move(sealer);
    return options;
}

types::UtcTime time_of(std::string_view text)
{
    return types::parse_utc_time(text).value();
}

types::Uuid uuid_of(std::string_view text)
{
    return types::parse_uuid(text).value();
}

types::Download full_download(types::Uuid queue_id, std::string_view created_at)
{
    auto download = types::new_download("https://example.com/files/archive.zip", "/home/ada/Downloads", queue_id);
    download.created_at = time_of(created_at);
    download.final_url = "https://cdn.example.com/archive.zip";
    download.size = std::uint64_t{1} << 63; // above the largest signed value: stored negative
    download.downloaded = 1'500'000;
    download.status = types::DownloadStatus::Paused;
    download.category_id = types::new_uuid_v4();
    download.color = "#ff8800";
    download.error = "Network error: reset";
    download.speed_limit = 250'000;
    download.completed_at = time_of("2025-03-04T05:06:07.5Z");
    download.retry_count = 4'000'000'000U;
    download.cookies = "session=abc; theme=dark";
    download.segments = {
        types::Segment{0, 0, 999'999, 999'999, false},
        types::Segment{1, 1'000'000, 1'999'999, 500'001, false},
        types::Segment{2, 2'000'000, types::Segment::OpenEnd, 0, true},
    };
    return download;
}

} // namespace corvantile::test
