/*
 * Checks that the variant remembered for a download can be stored, read back, replaced and dropped
 * together with its download, and that a variant for an unknown download is refused. SetUp saves
 * one download before each test, so a variant has a stored row to belong to.
 */
#include "core/storage/download_rows.hpp"
#include "core/storage/variant_rows.hpp"

#include "tests/storage/database_fixture.hpp"

#include <gtest/gtest.h>

namespace corvantile::test {
namespace {

using storage::RememberedVariant;

class VariantRows : public DatabaseTest
{
protected:
    void SetUp() override
    {
        persistence_.emplace(open_database());
        run(storage::save_download(*persistence_, download_)).value();
    }

    // value() unwraps the outcome of the read first, so nullopt means that no variant is stored,
    // not that the read failed.
    [[nodiscard]] std::optional<RememberedVariant> remembered()
    {
        return run(storage::get_download_variant(*persistence_, download_.id)).value();
    }

    // Optional because the database is opened in SetUp, after the fixture is constructed.
    std::optional<storage::Persistence> persistence_;
    types::Download download_ = full_download(types::Uuid{}, "2025-01-01T00:00:00Z");
};

TEST_F(VariantRows, AVariantIsRememberedReplacedAndRemovedWithItsDownload)
{
    EXPECT_EQ(remembered(), std::nullopt);

    auto const full = RememberedVariant{"720p", 720, 2'500'000, "avc1.4d401f,mp4a.40.2"};
    run(storage::save_download_variant(*persistence_, download_.id, full)).value();
    EXPECT_EQ(remembered(), full);

    // Absent fields stay absent, and a later choice replaces the earlier one.
    auto const bare = RememberedVariant{"Default"};
    run(storage::save_download_variant(*persistence_, download_.id, bare)).value();
    EXPECT_EQ(remembered(), bare);

    // Saving the download again keeps its variant; deleting it takes the variant along.
    run(storage::save_download(*persistence_, download_)).value();
    EXPECT_EQ(remembered(), bare);
    run(storage::delete_download_row(*persistence_, download_.id)).value();
    // Counted in the table itself, since an empty lookup by id would not prove that the row is
    // gone.
    EXPECT_EQ(query_value("SELECT count(*) FROM download_variants"), "0");
}

TEST_F(VariantRows, AVariantOfADownloadThatIsNotStoredIsRefused)
{
    auto const saved = run(storage::save_download_variant(*persistence_, types::new_uuid_v4(), RememberedVariant{"x"}));
    EXPECT_FALSE(saved);
}

} // namespace
} // namespace corvantile::test
