#include "core/core_parts.hpp"
#include "core/storage/download_rows.hpp"
#include "core/url/percent_encoding.hpp"

#include "tests/core/core_net_fixture.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace corvantile::test {

namespace {

using types::DownloadStatus;

auto constexpr Cjk = std::string_view{"\xE6\x96\x87"}; // three bytes

std::string cjk(std::size_t count)
{
    auto text = std::string{};
    for (auto i = std::size_t{0}; i < count; ++i) {
        text += Cjk;
    }
    return text;
}

// 90 characters and ".bin": 274 bytes, more than a Linux file system takes in one name.
std::string const TooLongName = cjk(90) + ".bin";
// What it is cut to: the characters that fit in 200 bytes with the extension.
std::string const CutName = cjk(65) + ".bin";
std::string const CutStem = cjk(65);

class LongFilenameNet : public CoreNetFixture
{
protected:
    types::Download add_and_start(std::string const& link, std::filesystem::path const& folder)
    {
        auto request = core::AddDownloadRequest{};
        request.url = link;
        request.destination = folder;
        request.start_now = true;
        auto added = run(core().add_download(std::move(request)));
        EXPECT_TRUE(added) << types::to_string(added.error());
        added_.push_back(added->id);
        return *added;
    }

    void expect_completed_as(types::Download const& download, std::string const& name, std::string const& body)
    {
        ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed)) << stored(download.id).error.value_or("");
        auto const record = stored(download.id);
        ASSERT_EQ(record.filename, name);
        EXPECT_EQ(read_file(record.destination / name), body);
    }
};

// The name comes from the server's header or from the link's last segment; added twice into one folder, the
// second copy is numbered and still fits, and both merge their segments into their files.
TEST_F(LongFilenameNet, ANameTooLongForTheFileSystemIsCutAndTheDownloadCompletes)
{
    auto const body = random_bytes(FileBytes, 57);
    auto const encoded = url::percent_encode(TooLongName, url::PercentEncodeSet::Component);
    server_.serve("/named/file",
                  std::move(Resource::bytes(body).content_disposition("attachment; filename*=UTF-8''" + encoded)));
    server_.serve("/linked/" + encoded, Resource::bytes(body));

    for (auto const& path : {std::string{"/named/file"}, "/linked/" + encoded}) {
        SCOPED_TRACE(path);
        auto const folder = destination() / path.substr(1, path.find('/', 1) - 1);
        auto const first = add_and_start(server_.url(path), folder);
        auto const second = add_and_start(server_.url(path), folder);
        expect_completed_as(first, CutName, body);
        expect_completed_as(second, CutStem + " (1).bin", body);
    }
}

// A record stored before names were held to the limit (or imported) is renamed before its run writes anything,
// whichever way it starts, and the new name is announced.
TEST_F(LongFilenameNet, AStoredNameTooLongIsCutBeforeTheRunStarts)
{
    auto const body = random_bytes(FileBytes, 58);
    server_.serve("/files/old.bin", Resource::bytes(body));
    auto const starts = std::vector<std::function<void(types::Uuid const&)>>{
        [this](types::Uuid const& id) { resume(id); },
        [this](types::Uuid const& id) { run(core().retry_download(id)).value(); },
    };
    for (auto const& start : starts) {
        auto download = add_download("/files/old.bin");
        download.destination /= types::uuid_to_string(download.id); // each case in a folder of its own
        download.filename = TooLongName;
        run(storage::save_download(core::CoreParts::of(core()).persistence, download)).value();

        start(download.id);

        expect_completed_as(download, CutName, body);
        auto announced = std::vector<std::string>{};
        for (auto const& event : events()) {
            if (auto const* updated = std::get_if<types::event::DownloadUpdated>(&event);
                updated != nullptr && updated->download.id == download.id) {
                announced.push_back(updated->download.filename);
            }
        }
        EXPECT_FALSE(announced.empty());
        EXPECT_EQ(announced.empty() ? "" : announced.front(), CutName);
    }
}

} // namespace

} // namespace corvantile::test
