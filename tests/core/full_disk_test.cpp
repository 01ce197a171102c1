#include "core/storage/download_rows.hpp"

#include "tests/core/core_net_fixture.hpp"

#include <sys/mount.h>
#include <sys/vfs.h>

#include <linux/magic.h>

namespace corvantile::test {

namespace {

using types::DownloadStatus;

// Room for the database and its reserve, and for a part of a download: the rest of the download fills it.
auto constexpr SmallDiskOptions = "size=3m";
auto constexpr DownloadBytes = 4 * MiB;

// A core whose data folder, part files included, lies on a small file system of its own. Mounting one needs
// root: elsewhere the folder stays on the usual disk and the tests are skipped.
class FullDiskNet : public CoreNetFixture
{
protected:
    FullDiskNet()
        : CoreNetFixture([this](core::CoreContext& /*context*/) {
            std::filesystem::create_directories(data_dir());
            ::mount("tmpfs", data_dir().c_str(), "tmpfs", 0, SmallDiskOptions);
        })
    {}
    ~FullDiskNet() override
    {
        // Detached only: the core still has its database open until the fixture below ends.
        if (on_small_disk()) {
            ::umount2(data_dir().c_str(), MNT_DETACH);
        }
    }
    FullDiskNet(FullDiskNet const&) = delete;
    FullDiskNet& operator=(FullDiskNet const&) = delete;
    FullDiskNet(FullDiskNet&&) = delete;
    FullDiskNet& operator=(FullDiskNet&&) = delete;

    [[nodiscard]] bool on_small_disk() const
    {
        struct statfs info
        {};
        return ::statfs(data_dir().c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
    }

    [[nodiscard]] bool make_room() const
    {
        return ::mount(nullptr, data_dir().c_str(), nullptr, MS_REMOUNT, "size=64m") == 0;
    }
};

TEST_F(FullDiskNet, AFullDiskFailsTheDownloadWithTheErrorAndAResumeWithRoomCompletesIt)
{
    if (!on_small_disk()) {
        GTEST_SKIP() << "a small file system cannot be mounted here";
    }
    auto settings = run(core().get_settings());
    settings.max_retries = 0;
    ASSERT_TRUE(run(core().update_settings(settings)));
    auto const data = random_bytes(DownloadBytes, 71);
    server_.serve("/big.bin", Resource::bytes(data));
    auto const download = add_download("/big.bin");

    resume(download.id);
    wait_until_ended(download.id);

    auto const failed = stored(download.id);
    EXPECT_EQ(failed.status, DownloadStatus::Failed);
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.error->find("full") != std::string::npos ||
                failed.error->find("No space left on device") != std::string::npos)
        << *failed.error;
    auto announced = std::optional<std::string>{};
    for (auto const& event : events()) {
        if (auto const* changed = std::get_if<types::event::DownloadStatusChanged>(&event);
            changed && changed->id == download.id && changed->status == DownloadStatus::Failed) {
            announced = changed->error;
        }
    }
    EXPECT_EQ(announced, failed.error);

    ASSERT_TRUE(make_room());
    resume(download.id);

    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    EXPECT_TRUE(read_file(target(download)) == data);
}

} // namespace

} // namespace corvantile::test
