/*
 * Stores and loads one remembered variant per download through jobs handed to Persistence::run.
 * Saving is a single upsert, and loading fills a local optional from inside the job and returns it
 * afterwards. Absent optional fields travel as NULL in both directions.
 */
#include "core/storage/variant_rows.hpp"

#include "core/storage/database.hpp"
#include "core/storage/row_encoding.hpp"

namespace corvantile::storage {

namespace asio = boost::asio;

namespace {

// A conflict overwrites all four descriptive columns, so saving a variant without a height also
// erases the height stored before.
auto const UpsertVariant = std::string{"INSERT INTO download_variants (download_id, label, height, bandwidth, codecs)\n"
                                       "VALUES (?, ?, ?, ?, ?)\n"
                                       "ON CONFLICT(download_id) DO UPDATE SET\n"
                                       "    label = excluded.label,\n"
                                       "    height = excluded.height,\n"
                                       "    bandwidth = excluded.bandwidth,\n"
                                       "    codecs = excluded.codecs"};

auto const SelectVariant = std::string{"SELECT * FROM download_variants WHERE download_id = ?"};

} // namespace

asio::awaitable<types::Result<void>>
save_download_variant(Persistence persistence, types::Uuid id, RememberedVariant variant)
{
    // The lambda captures by reference; awaiting it here keeps the parameters alive in the
    // coroutine frame until the job is done.
    co_return co_await persistence.run([&](Connection& connection) -> types::Result<void> {
        // Widening to 64 bits matches SQLite's signed integers and holds every 32-bit height
        // without loss.
        auto const height = variant.height ? std::optional{std::int64_t{*variant.height}} : std::nullopt;
        return connection.execute(UpsertVariant, encode_uuid(id), variant.label, height, encode_u64(variant.bandwidth),
                                  variant.codecs);
    });
}

asio::awaitable<types::Result<std::optional<RememberedVariant>>> get_download_variant(Persistence persistence,
                                                                                      types::Uuid id)
{
    auto found = std::optional<RememberedVariant>{};
    auto const ran = co_await persistence.run([&](Connection& connection) -> types::Result<void> {
        auto select = connection.prepare(SelectVariant);
        if (!select) {
            return select.error();
        }
        select->bind_all(encode_uuid(id));
        // download_id is the primary key, so this runs at most once; with no row, `found` stays
        // empty and the call still succeeds.
        return select->for_each_row([&](Row const& row) {
            auto const height = row.optional_integer("height");
            found = RememberedVariant{
                .label = row.text("label"),
                .height = height ? std::optional{decode_u32(*height)} : std::nullopt,
                .bandwidth = decode_u64(row.optional_integer("bandwidth")),
                .codecs = row.optional_text("codecs"),
            };
        });
    });
    // A failed query is reported as an error, which keeps it distinct from a download without a
    // remembered variant.
    if (!ran) {
        co_return ran.error();
    }
    co_return found;
}

} // namespace corvantile::storage
