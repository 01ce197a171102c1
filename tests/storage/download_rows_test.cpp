#include "core/storage/connection_pool.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/persistence.hpp"
#include "types/core_error.hpp"

#include "tests/storage/database_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace corvantile::test {
namespace {

using storage::Persistence;
using types::Download;
using types::DownloadStatus;
using types::Segment;

auto const QueueA = uuid_of("11111111-1111-4111-8111-111111111111");
auto const QueueB = uuid_of("22222222-2222-4222-8222-222222222222");

class DownloadRows : public DatabaseTest
{
protected:
    void SetUp() override { persistence_.emplace(open_database(options_with(&clock_))); }

    [[nodiscard]] Persistence const& db() const { return *persistence_; }

    Download save(Download download)
    {
        run(storage::save_download(db(), download)).value();
        return download;
    }

    [[nodiscard]] std::optional<Download> get(types::Uuid id) { return run(storage::get_download(db(), id)).value(); }

    [[nodiscard]] std::vector<std::string> segment_rows(types::Uuid id) const
    {
        return query("SELECT segment_index, start_byte, end_byte, downloaded_bytes, complete FROM segments "
                     "WHERE download_id = '" +
                     types::uuid_to_string(id) + "' ORDER BY segment_index");
    }

    ManualClock clock_{std::chrono::sys_days{std::chrono::year{2025} / 6 / 1} + std::chrono::hours{8}};
    std::optional<Persistence> persistence_;
};

[[nodiscard]] std::vector<std::string> names_of(std::vector<Download> const& downloads)
{
    auto names = std::vector<std::string>{};
    std::transform(downloads.begin(), downloads.end(), std::back_inserter(names),
                   [](Download const& d) { return d.filename; });
    return names;
}

TEST_F(DownloadRows, ARecordRoundTripsWithTheColumnEncodings)
{
    auto const download = save(full_download(QueueA, "2025-03-01T10:00:00.123456700Z"));

    EXPECT_EQ(get(download.id), download);
    // Unsigned counts keep their bits in the signed column; times end in +00:00; identifiers are lower case.
    auto const id = types::uuid_to_string(download.id);
    EXPECT_EQ(query_value("SELECT size || '|' || created_at || '|' || completed_at || '|' || retry_count || '|' || "
                          "status || '|' || supports_range || '|' || ifnull(etag, 'NULL') FROM downloads"),
              "-9223372036854775808|2025-03-01T10:00:00.123456700+00:00|2025-03-04T05:06:07.500+00:00|4000000000|"
              "paused|0|NULL");
    EXPECT_EQ(segment_rows(download.id),
              (std::vector<std::string>{"0|0|999999|999999|0", "1|1000000|1999999|500001|0", "2|2000000|-1|0|1"}));
    EXPECT_EQ(query_value("SELECT id FROM downloads"), id);
}

TEST_F(DownloadRows, SavingAgainKeepsTheFirstCreationTimeAndReplacesEverythingElse)
{
    auto first = save(full_download(QueueA, "2025-03-01T10:00:00Z"));
    auto second = first;
    second.created_at = time_of("2030-01-01T00:00:00Z");
    second.url = "https://mirror.example.org/archive.zip";
    second.status = DownloadStatus::Downloading;
    second.category_id.reset();
    second.cookies.reset();
    second.segments = {};
    execute("UPDATE downloads SET etag = '\"abc\"', supports_range = 1");

    save(second);

    auto expected = second;
    expected.created_at = first.created_at;
    EXPECT_EQ(get(first.id), expected);
    EXPECT_TRUE(segment_rows(first.id).empty());
    EXPECT_EQ(query_value("SELECT ifnull(etag, 'NULL') || '|' || supports_range FROM downloads"), "NULL|0");
}

TEST_F(DownloadRows, ASaveThatFailsChangesNothing)
{
    auto const saved = save(full_download(QueueA, "2025-03-01T10:00:00Z"));
    auto broken = saved;
    broken.url = "https://changed.example.com/";
    broken.segments.push_back(Segment{1, 5, 6, 0, false}); // index 1 twice

    auto const result = run(storage::save_download(db(), broken));

    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<types::CoreError::Database>());
    EXPECT_TRUE(types::to_string(result.error()).starts_with("Database error: UNIQUE constraint failed"))
        << types::to_string(result.error());
    EXPECT_EQ(get(saved.id), saved);
}

TEST_F(DownloadRows, LoadersListNewestFirstWithSegmentsInIndexOrder)
{
    auto shuffled = [](Download download, std::string name) {
        download.filename = std::move(name);
        std::reverse(download.segments.begin(), download.segments.end());
        return download;
    };
    save(shuffled(full_download(QueueA, "2025-01-01T00:00:00Z"), "oldest-a"));
    save(shuffled(full_download(QueueB, "2025-01-01T00:00:00.5Z"), "middle-b"));
    save(shuffled(full_download(QueueA, "2025-01-01T00:00:01Z"), "newest-a"));

    auto const all = run(storage::load_all(db())).value();
    auto const queue_a = run(storage::load_queue_downloads(db(), QueueA)).value();

    EXPECT_EQ(names_of(all), (std::vector<std::string>{"newest-a", "middle-b", "oldest-a"}));
    EXPECT_EQ(names_of(queue_a), (std::vector<std::string>{"newest-a", "oldest-a"}));
    for (auto const& download : all) {
        EXPECT_EQ(download.segments, full_download(QueueA, "2025-01-01T00:00:00Z").segments) << download.filename;
    }
    EXPECT_EQ(queue_a[1].segments.size(), 3U);
    EXPECT_TRUE(run(storage::load_queue_downloads(db(), types::new_uuid_v4())).value().empty());
}

TEST_F(DownloadRows, AnUnreadableRowIsSkippedByTheListsButFailsItsOwnLookUp)
{
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    save(full_download(QueueA, "2025-01-01T00:00:00Z"));
    auto const damaged = save(full_download(QueueA, "2025-01-02T00:00:00Z"));
    save(full_download(QueueA, "2025-01-03T00:00:00Z"));
    execute("UPDATE downloads SET created_at = 'yesterday' WHERE id = '" + types::uuid_to_string(damaged.id) + "'");

    EXPECT_EQ(run(storage::load_all(db())).value().size(), 2U);
    EXPECT_EQ(run(storage::load_queue_downloads(db(), QueueA)).value().size(), 2U);
    auto const lookup = run(storage::get_download(db(), damaged.id));
    ASSERT_FALSE(lookup);
    EXPECT_TRUE(lookup.error().is<types::CoreError::Unknown>());
    EXPECT_TRUE(types::to_string(lookup.error()).starts_with("Unknown error: ")) << types::to_string(lookup.error());

    auto const lines = capture.lines_without_time();
    ASSERT_EQ(lines.size(), 2U);
    for (auto const& line : lines) {
        EXPECT_TRUE(line.starts_with("ERROR corvantile_core::engine::persistence: Skipping unreadable download " +
                                     types::uuid_to_string(damaged.id) + ": Unknown error: "))
            << line;
    }
}

// Decodes one hand-made row: the columns of a valid row with one of them replaced by `literal`.
types::Result<Download>
decode_row(storage::Connection& connection, std::string const& column, std::string const& literal)
{
    auto const base = std::vector<std::pair<std::string, std::string>>{
        {"id", "'3f2504e0-4f89-41d3-9a0c-0305e82c3301'"},
        {"url", "'https://example.com/a'"},
        {"final_url", "NULL"},
        {"filename", "'a'"},
        {"destination", "'/tmp'"},
        {"size", "NULL"},
        {"downloaded", "0"},
        {"status", "'paused'"},
        {"queue_id", "'11111111-1111-4111-8111-111111111111'"},
        {"category_id", "NULL"},
        {"color", "NULL"},
        {"error", "NULL"},
        {"speed_limit", "NULL"},
        {"created_at", "'2025-01-01T00:00:00+00:00'"},
        {"completed_at", "NULL"},
        {"retry_count", "0"},
        {"cookies", "NULL"},
    };
    auto sql = std::string{"SELECT "};
    for (auto const& [name, value] : base) {
        sql += (name == column ? literal : value) + " AS " + name + (name == "cookies" ? "" : ", ");
    }
    auto statement = connection.prepare(sql).value();
    EXPECT_TRUE(statement.step().value());
    return storage::download_from_row(statement.row(), {});
}

struct DecodeCase
{
    char const* column;
    char const* literal;
    std::function<void(types::Result<Download> const&)> check;
};

TEST_F(DownloadRows, RowDecodingFailsOnlyOnTheIdentifiersAndTheCreationTime)
{
    auto const connection = raw_connection();
    auto const reads = [](auto const& expect) {
        return [expect](types::Result<Download> const& read) {
            ASSERT_TRUE(read) << types::to_string(read.error());
            expect(*read);
        };
    };
    auto const fails_with = [](std::string message) {
        return [message](types::Result<Download> const& read) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), types::CoreError{types::CoreError::Unknown{message}});
        };
    };
    auto const cases = std::vector<DecodeCase>{
        {"status", "'Paused'", reads([](Download const& d) { EXPECT_EQ(d.status, DownloadStatus::Pending); })},
        {"status", "'finished'", reads([](Download const& d) { EXPECT_EQ(d.status, DownloadStatus::Pending); })},
        {"status", "'cancelled'", reads([](Download const& d) { EXPECT_EQ(d.status, DownloadStatus::Cancelled); })},
        {"id", "'{3F2504E0-4F89-41D3-9A0C-0305E82C3301}'",
         reads([](Download const& d) { EXPECT_EQ(d.id, uuid_of("3f2504e0-4f89-41d3-9a0c-0305e82c3301")); })},
        {"category_id", "'not-a-uuid'", reads([](Download const& d) { EXPECT_EQ(d.category_id, std::nullopt); })},
        {"completed_at", "'2025-13-45'", reads([](Download const& d) { EXPECT_EQ(d.completed_at, std::nullopt); })},
        {"completed_at", "'2025-01-01 10:00:00+02:00'",
         reads([](Download const& d) { EXPECT_EQ(d.completed_at, time_of("2025-01-01T08:00:00Z")); })},
        {"retry_count", "4294967297", reads([](Download const& d) { EXPECT_EQ(d.retry_count, 1U); })},
        {"size", "-1", reads([](Download const& d) { EXPECT_EQ(d.size, std::numeric_limits<std::uint64_t>::max()); })},
        {"queue_id", "'not-a-uuid'", fails_with(types::parse_uuid("not-a-uuid").error().message)},
        {"queue_id", "NULL", fails_with(types::parse_uuid("").error().message)},
        {"created_at", "'2025-01-01'", fails_with(types::parse_utc_time("2025-01-01").error().message)},
        {"id", "'x'", fails_with(types::parse_uuid("x").error().message)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string{c.column} + " = " + c.literal);
        c.check(decode_row(*connection, c.column, c.literal));
    }
}

TEST_F(DownloadRows, ADestinationThatIsNotUnicodeIsStoredWithReplacementCharacters)
{
    auto download = full_download(QueueA, "2025-01-01T00:00:00Z");
    download.destination = std::filesystem::path{"/home/ada/caf\xe9"};
    save(download);

    EXPECT_EQ(get(download.id)->destination, std::filesystem::path{"/home/ada/caf\xef\xbf\xbd"});
}

TEST_F(DownloadRows, StatusUpdatesSetTheCompletionTimeOnlyWhenCompletedAndClearTheError)
{
    auto download = full_download(QueueA, "2025-01-01T00:00:00Z");
    download.completed_at.reset();
    save(download);

    run(storage::update_download_status(db(), download.id, DownloadStatus::Failed, "Network error: reset")).value();
    auto failed = get(download.id);
    EXPECT_EQ(failed->status, DownloadStatus::Failed);
    EXPECT_EQ(failed->error, "Network error: reset");
    EXPECT_EQ(failed->completed_at, std::nullopt);

    clock_.advance(std::chrono::milliseconds(1500));
    run(storage::update_download_status(db(), download.id, DownloadStatus::Completed, std::nullopt)).value();
    auto const completed = get(download.id);
    auto const completion = types::UtcTime::from_sys(clock_.utc_now());
    EXPECT_EQ(completed->status, DownloadStatus::Completed);
    EXPECT_EQ(completed->error, std::nullopt);
    EXPECT_EQ(completed->completed_at, completion);
    EXPECT_EQ(query_value("SELECT completed_at FROM downloads"), "2025-06-01T08:00:01.500+00:00");

    clock_.advance(std::chrono::hours(1));
    run(storage::update_download_status(db(), download.id, DownloadStatus::Paused, std::nullopt)).value();
    EXPECT_EQ(get(download.id)->completed_at, completion);
    EXPECT_EQ(run(storage::load_all(db())).value().at(0).completed_at, completion);
}

TEST_F(DownloadRows, NarrowUpdatesChangeOneValueAndIgnoreMissingRows)
{
    auto const download = save(full_download(QueueA, "2025-01-01T00:00:00Z"));
    auto const max = std::numeric_limits<std::uint64_t>::max();

    run(storage::update_segment_progress(db(), download.id, 1, 1'000'000, true)).value();
    run(storage::update_download_progress(db(), download.id, max)).value();
    run(storage::update_segment_progress(db(), download.id, 7, 5, true)).value();
    run(storage::update_segment_progress(db(), types::new_uuid_v4(), 0, 5, true)).value();
    run(storage::update_download_progress(db(), types::new_uuid_v4(), 5)).value();

    auto expected = download;
    expected.segments[1].downloaded = 1'000'000;
    expected.segments[1].complete = true;
    expected.downloaded = max;
    EXPECT_EQ(get(download.id), expected);
    EXPECT_EQ(get(types::new_uuid_v4()), std::nullopt);
}

TEST_F(DownloadRows, DeletingOnAnotherPooledConnectionCascadesToTheSegments)
{
    // Hold the pool's idle connection so that the save opens a second one.
    auto held = run(db().pool().acquire()).value();
    auto* first = held.get().value();
    auto const download = save(full_download(QueueA, "2025-01-01T00:00:00Z"));
    ASSERT_EQ(db().pool().idle_connections(), 1U);
    ASSERT_EQ(segment_rows(download.id).size(), 3U);

    first->execute("DELETE FROM downloads WHERE id = ?", types::uuid_to_string(download.id)).value();
    held.release();

    EXPECT_TRUE(segment_rows(download.id).empty());
    EXPECT_EQ(query_value("SELECT count(*) FROM downloads"), "0");
    run(storage::delete_download_row(db(), download.id)).value(); // no row left: still a success
}

TEST_F(DownloadRows, DeletingARowRemovesItsSegments)
{
    auto const kept = save(full_download(QueueA, "2025-01-01T00:00:00Z"));
    auto const gone = save(full_download(QueueA, "2025-01-02T00:00:00Z"));

    run(storage::delete_download_row(db(), gone.id)).value();

    EXPECT_EQ(get(gone.id), std::nullopt);
    EXPECT_TRUE(segment_rows(gone.id).empty());
    EXPECT_EQ(get(kept.id), kept);
}

} // namespace
} // namespace corvantile::test
