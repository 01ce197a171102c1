#include "core/storage/download_rows.hpp"
#include "platform/free_space.hpp"

#include "tests/core/core_net_fixture.hpp"
#include "tests/support/wait_for.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <linux/magic.h>

#include <fmt/core.h>

#include <string>

namespace corvantile::test {

namespace {

using types::DownloadStatus;

// Room for the database and its reserve, and for a part of a download: the rest of the download does not fit.
auto constexpr SmallDiskOptions = "size=3m";
auto constexpr DownloadBytes = 4 * MiB;
auto constexpr NoRoomText = "IO error: Not enough space: ";

// A core whose data folder, part files included, lies on a small file system of its own, and which sees that file
// system's real free space. The finished files go to the usual disk. Mounting one needs root: elsewhere the
// folder stays on the usual disk and the tests are skipped.
class FullDiskNet : public CoreNetFixture
{
protected:
    FullDiskNet()
        : CoreNetFixture([this](core::CoreContext& context) {
            context.free_space = platform::free_space;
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

    void SetUp() override
    {
        if (!on_small_disk()) {
            GTEST_SKIP() << "a small file system cannot be mounted here";
        }
    }

    [[nodiscard]] bool on_small_disk() const
    {
        struct statfs info
        {};
        return ::statfs(data_dir().c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
    }

    [[nodiscard]] bool resize(std::string const& size_option) const
    {
        return ::mount(nullptr, data_dir().c_str(), nullptr, MS_REMOUNT, size_option.c_str()) == 0;
    }

    [[nodiscard]] std::uint64_t free_bytes() const { return platform::free_space(data_dir()).value_or(0); }

    // Takes every free block of the small disk into one file.
    [[nodiscard]] bool fill_disk() const
    {
        auto const fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return false;
        }
        auto const filled = ::posix_fallocate(fd, 0, static_cast<off_t>(free_bytes())) == 0;
        ::close(fd);
        return filled && free_bytes() == 0;
    }

    [[nodiscard]] std::filesystem::path filler() const { return data_dir() / "filler"; }

    void set_retries(std::uint32_t retries, std::uint32_t delay_seconds)
    {
        auto settings = run(core().get_settings());
        settings.max_retries = retries;
        settings.retry_delay_seconds = delay_seconds;
        ASSERT_TRUE(run(core().update_settings(settings)));
    }

    [[nodiscard]] std::size_t body_requests(std::string const& path) const
    {
        auto count = std::size_t{0};
        for (auto const& request : server_.requests_for(path)) {
            count += request.method == "GET" ? 1 : 0;
        }
        return count;
    }

    // The failure's text, as stored and as announced.
    [[nodiscard]] std::string failure_text(types::Uuid const& id)
    {
        auto const failed = stored(id);
        EXPECT_EQ(failed.status, DownloadStatus::Failed);
        auto announced = std::optional<std::string>{};
        for (auto const& event : events()) {
            if (auto const* changed = std::get_if<types::event::DownloadStatusChanged>(&event);
                changed && changed->id == id && changed->status == DownloadStatus::Failed) {
                announced = changed->error;
            }
        }
        EXPECT_EQ(announced, failed.error);
        return failed.error.value_or("");
    }
};

// The parts alone do not fit: the download fails before its body is asked for, saying what it needs.
TEST_F(FullDiskNet, ADownloadTooLargeForTheDiskFailsAtItsStartAndAResumeWithRoomCompletesIt)
{
    set_retries(0, 0);
    auto const data = random_bytes(DownloadBytes, 71);
    server_.serve("/big.bin", Resource::bytes(data));
    auto const download = add_download("/big.bin");

    resume(download.id);
    wait_until_ended(download.id);

    auto const text = failure_text(download.id);
    EXPECT_TRUE(text.starts_with(fmt::format("{}{} bytes needed, ", NoRoomText, DownloadBytes))) << text;
    EXPECT_EQ(body_requests("/big.bin"), 0U);
    EXPECT_EQ(bytes_in_parts(download.id), 0U);

    ASSERT_TRUE(resize("size=64m"));
    resume(download.id);

    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    EXPECT_TRUE(read_file(target(download)) == data);
}

// The disk fills up while the download runs: the write that finds no room fails it at once, with no retry, and
// its parts stay. A resume needs room only for what the parts still lack.
TEST_F(FullDiskNet, AWriteThatFindsNoRoomFailsAtOnceAndAResumeNeedsRoomOnlyForWhatIsMissing)
{
    set_retries(5, 0);
    ASSERT_TRUE(resize("size=8m"));
    auto const size = free_bytes() - MiB;
    auto const data = random_bytes(size, 72);
    server_.serve("/big.bin", Resource::bytes(data).slow(MiB / 2));
    auto const download = add_download("/big.bin");

    resume(download.id);
    wait_for_bytes(download.id, 2 * size / 3);
    auto const asked = body_requests("/big.bin");
    ASSERT_TRUE(fill_disk());
    wait_until_ended(download.id);

    EXPECT_TRUE(failure_text(download.id).starts_with(NoRoomText));
    EXPECT_EQ(body_requests("/big.bin"), asked) << "no segment was asked for again";
    auto const kept = bytes_in_parts(download.id);
    EXPECT_GE(kept, 2 * size / 3);

    std::filesystem::remove(filler());
    ASSERT_LT(free_bytes(), size) << "the whole download would no longer fit";
    server_.serve("/big.bin", Resource::bytes(data));
    resume(download.id);

    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    EXPECT_TRUE(read_file(target(download)) == data);
}

} // namespace

} // namespace corvantile::test
