/*
 * Tests how links are added as downloads, singly and in batches, against a local HTTP server and
 * the core's own database. A typical test serves resources, adds links through the helpers, then
 * compares the answer with the stored record, the announced events and the server's request
 * counts. Failures are provoked with SQL triggers, so the core's ordinary save path runs up to the
 * refused insert. Where work goes on after the answer, as with a started download, the test waits
 * for its effect before checking.
 */
#include "core/core_parts.hpp"
#include "core/storage/database.hpp"
#include "core/storage/download_rows.hpp"

#include "tests/core/core_net_fixture.hpp"
#include "tests/support/wait_for.hpp"

#include <fstream>
#include <set>

namespace corvantile::test {

namespace {

namespace asio = boost::asio;
using types::DownloadStatus;

class AddDownloadNet : public CoreNetFixture
{
protected:
    // The link is passed on untouched, so tests can hand in text that is not a valid URL.
    core::AddDownloadRequest request(std::string link, bool start_now = false)
    {
        auto result = core::AddDownloadRequest{};
        result.url = std::move(link);
        result.destination = destination();
        result.start_now = start_now;
        return result;
    }

    // Waits for the answer. Only a successful add has an id to note in added_.
    types::Result<types::Download> add(core::AddDownloadRequest request)
    {
        auto added = run(core().add_download(std::move(request)));
        if (added) {
            added_.push_back(added->id);
        }
        return added;
    }

    // Picks the DownloadAdded events out of all events and keeps their order, so one comparison
    // checks number, order and content.
    std::vector<types::Download> announced()
    {
        auto found = std::vector<types::Download>{};
        for (auto const& event : events()) {
            if (auto const* added = std::get_if<types::event::DownloadAdded>(&event)) {
                found.push_back(added->download);
            }
        }
        return found;
    }

    // Runs the SQL through the core's own persistence, so a trigger created here acts on the
    // inserts that the core makes afterwards.
    void execute(std::string sql)
    {
        run(core::CoreParts::of(core()).persistence.run([sql](storage::Connection& connection) {
            return connection.execute_batch(sql);
        })).value();
    }

    // Puts a file in the destination folder so that its name is taken on disk. The folder is
    // created first because an ofstream does not create it.
    void create_file(std::string const& name)
    {
        std::filesystem::create_directories(destination());
        std::ofstream{destination() / name} << "taken";
    }
};

TEST_F(AddDownloadNet, OnlyANameWithoutExtensionIsProbedAndOnlyTheNameIsKept)
{
    server_.serve("/", Resource::bytes("<html></html>", "text/html"));
    server_.serve("/files/report", Resource::bytes(std::string(2048, 'r'), "application/pdf"));
    server_.serve("/files/video.1080", Resource::bytes("v", "video/mp4"));
    server_.serve("/files/paper.pdf", Resource::bytes("p", "text/html"));
    // The second server exists only to obtain a URL with a port of its own. Once it is destroyed,
    // nothing answers there and the probe fails.
    auto closed_port = std::optional<HttpTestServer>{std::in_place};
    auto const unreachable = closed_port->url("/files/unreachable");
    closed_port.reset();

    struct Case
    {
        std::string link;
        std::string path;
        std::string filename;
        std::size_t requests;
    };
    // "/" has no file name, so "download" is the base and text/html adds ".html". ".1080" does not
    // count as an extension, so that link is probed and gains ".mp4". "paper.pdf" has one and is
    // not probed, although the server would call it text/html. The last count is 0 because the
    // request never reaches this server.
    auto const cases = std::vector<Case>{
        {server_.url("/"), "/", "download.html", 1},
        {server_.url("/files/report"), "/files/report", "report.pdf", 1},
        {server_.url("/files/video.1080"), "/files/video.1080", "video.1080.mp4", 1},
        {server_.url("/files/paper.pdf"), "/files/paper.pdf", "paper.pdf", 0},
        {server_.url("/files/gone"), "/files/gone", "gone", 2}, // a 404 to HEAD and GET: nothing better
        {unreachable, "/files/unreachable", "unreachable", 0},  // a failed probe keeps the link's name
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.link);
        auto const added = add(request(c.link));
        ASSERT_TRUE(added) << types::to_string(added.error());
        EXPECT_EQ(added->filename, c.filename);
        EXPECT_EQ(server_.request_count(c.path), c.requests);
        EXPECT_EQ(added->size, std::nullopt) << "the probe's size is not stored";
        EXPECT_EQ(added->final_url, std::nullopt);
    }
    // The escaped bytes are the UTF-8 arrow in the log text. Three lines are expected in all, for
    // "/", "report" and "video.1080"; the other three cases keep the link's name.
    EXPECT_EQ(lines_containing("[add_download] Resolved filename 'download' \xE2\x86\x92 'download.html' from "
                               "response headers"),
              1U);
    EXPECT_EQ(lines_containing("[add_download] Resolved filename"), 3U) << "no line when the name stays";
}

TEST_F(AddDownloadNet, TheRecordIsStoredQueuedAsGivenAndAnnouncedOnce)
{
    // The "/./" would vanish if the URL were normalised, which makes the comparison with given.url
    // meaningful. The ".zip" name keeps the probe out of this test.
    auto given = request(server_.url("/files/./a.zip"));
    given.queue_id = types::new_uuid_v4();
    given.category_id = types::new_uuid_v4();
    given.cookies = "session=1";

    auto const added = add(given);

    ASSERT_TRUE(added) << types::to_string(added.error());
    EXPECT_EQ(added->url, given.url) << "stored as given, not normalised";
    EXPECT_EQ(added->filename, "a.zip");
    EXPECT_EQ(added->destination, destination());
    EXPECT_EQ(added->status, DownloadStatus::Queued);
    EXPECT_EQ(added->queue_id, given.queue_id);
    EXPECT_EQ(added->category_id, given.category_id);
    EXPECT_EQ(added->cookies, given.cookies);
    EXPECT_TRUE(added->segments.empty());
    EXPECT_EQ(stored(added->id), *added);
    // Comparing with a one-element vector also fails on a second announcement.
    EXPECT_EQ(announced(), std::vector{*added});
}

TEST_F(AddDownloadNet, StartNowStartsTheDownloadWhileStartLaterLeavesItQueued)
{
    auto const body = random_bytes(64 * KiB, 8);
    server_.serve("/files/now.bin", Resource::bytes(body));
    server_.serve("/files/later.bin", Resource::bytes(body));

    // The download that must stay queued is added first. By the time the other has completed, a
    // mistaken start would have had time to show. Both names have an extension, so no probe adds
    // to the request counts.
    auto const later = add(request(server_.url("/files/later.bin"), false));
    auto const now = add(request(server_.url("/files/now.bin"), true));

    ASSERT_TRUE(later && now);
    EXPECT_EQ(now->status, DownloadStatus::Queued) << "the answer shows the record as first saved";
    ASSERT_TRUE(wait_for_status(now->id, DownloadStatus::Completed));
    EXPECT_EQ(read_file(target(*now)), body);
    EXPECT_EQ(server_.request_count("/files/later.bin"), 0U);
    EXPECT_EQ(stored(later->id).status, DownloadStatus::Queued);
    EXPECT_TRUE(statuses(later->id).empty());
}

TEST_F(AddDownloadNet, ProbedInformationGoesIntoTheOnlySaveAndSparesTheProbe)
{
    server_.serve("/files/x", Resource::bytes("x", "application/zip"));
    create_file("Taken.zip");
    struct Case
    {
        std::optional<std::string> probed_name;
        std::string filename;
        std::size_t requests;
    };
    // The order of the cases matters. The third is probed and takes "x.zip" from the
    // application/zip type; the fourth arrives at the same name and must move on to "x (1).zip".
    // The second collides with the file created above instead.
    auto const cases = std::vector<Case>{
        {"Nice: Name.zip", "Nice_ Name.zip", 0}, // sanitized
        {"Taken.zip", "Taken (1).zip", 0},       // made unique
        {"..", "x.zip", 1},                      // unusable: the link is probed as without a name
        {std::nullopt, "x (1).zip", 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.filename);
        // All cases use the same path, so the counts must start again from zero for each.
        server_.reset_records();
        auto given = request(server_.url("/files/x"));
        // The probed size is 0 on purpose: it must be stored as a known size and not be mistaken
        // for an absent one. The mirror address must likewise arrive in final_url, even where the
        // name is unusable and the link is probed.
        given.probed = types::ProbedInfo{"https://mirror.example/x.zip", 0, c.probed_name};

        auto const added = add(given);

        ASSERT_TRUE(added) << types::to_string(added.error());
        EXPECT_EQ(added->filename, c.filename);
        EXPECT_EQ(added->size, 0U);
        EXPECT_EQ(added->final_url, "https://mirror.example/x.zip");
        EXPECT_EQ(server_.request_count("/files/x"), c.requests);
        EXPECT_EQ(stored(added->id), *added);
        // Events of earlier cases remain in the list, so only the newest belongs to this one.
        EXPECT_EQ(announced().back(), *added);
    }
}

TEST_F(AddDownloadNet, AddsOfOneLinkIntoOneFolderAtOnceGetDifferentNames)
{
    create_file("a.bin");
    auto const link = server_.url("/files/a.bin");
    // All four adds are launched before any result is awaited, so they can overlap between
    // choosing a name and saving it. Awaiting each in turn would not test that.
    auto adds = std::vector<std::future<types::Result<types::Download>>>{};
    for (auto i = 0; i < 4; ++i) {
        adds.push_back(asio::co_spawn(io_, core().add_download(request(link)), asio::use_future));
    }
    // Which add gets which number is left open, so the names are compared as a set. "a.bin" itself
    // is on disk, hence numbering starts at 1, and a duplicate would leave fewer than four
    // elements.
    auto names = std::set<std::string>{};
    for (auto& pending : adds) {
        auto const added = pending.get();
        ASSERT_TRUE(added) << types::to_string(added.error());
        names.insert(added->filename);
    }
    EXPECT_EQ(names, (std::set<std::string>{"a (1).bin", "a (2).bin", "a (3).bin", "a (4).bin"}));
}

TEST_F(AddDownloadNet, ALinkThatDoesNotParseIsRefusedAsGiven)
{
    // The first link lacks a scheme and the second has one that is not accepted. start_now is
    // true, so the empty event list also shows that a refused link starts nothing.
    for (auto const* link : {"example.com/a.zip", "ftp://example.com/a.zip", ""}) {
        SCOPED_TRACE(link);
        auto const added = add(request(link, true));
        ASSERT_FALSE(added);
        EXPECT_EQ(types::to_string(added.error()), fmt::format("Invalid URL: {}", link));
    }
    EXPECT_TRUE(run(core().get_downloads())->empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(AddDownloadNet, AFailedSaveStoresNothingAnnouncesNothingAndFreesTheName)
{
    // RAISE(ABORT) makes the insert fail inside SQLite, so the error comes from the save itself
    // and not from the checks before it.
    execute("CREATE TRIGGER refuse BEFORE INSERT ON downloads BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");

    auto const refused = add(request(server_.url("/files/a.bin"), true));

    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is<types::CoreError::Database>()) << types::to_string(refused.error());
    EXPECT_TRUE(run(core().get_downloads())->empty());
    EXPECT_TRUE(events().empty());

    execute("DROP TRIGGER refuse;");
    // The same link now gets plain "a.bin". Had the failed add kept its hold on the name, this
    // would be "a (1).bin".
    auto const added = add(request(server_.url("/files/a.bin")));
    ASSERT_TRUE(added) << types::to_string(added.error());
    EXPECT_EQ(added->filename, "a.bin");
}

// A batch answers each link in its order, as add_download would (a link that does not parse among them), its
// names held until the save so that they differ, and announces the stored records in the same order.
TEST_F(AddDownloadNet, ABatchAnswersAndAnnouncesEachLinkInItsOrder)
{
    // The same link stands at positions 0 and 2 to force a name clash within the batch, with the
    // invalid link between them to show that it neither shifts nor stops the others.
    auto const link = server_.url("/files/a.bin");
    auto const answers = run(core().add_downloads(
        {request(link), request("example.com/b.bin"), request(link), request(server_.url("/files/c.bin"))}));

    ASSERT_EQ(answers.size(), 4U);
    ASSERT_FALSE(answers[1]);
    EXPECT_EQ(types::to_string(answers[1].error()), "Invalid URL: example.com/b.bin");
    auto added = std::vector<types::Download>{};
    // Position 1 is the refused link. The collected records become 0, 1 and 2 in `added`, so
    // added[1] is the second use of the shared link.
    for (auto const i : {0, 2, 3}) {
        ASSERT_TRUE(answers[i]) << types::to_string(answers[i].error());
        added.push_back(*answers[i]);
        EXPECT_EQ(added.back().status, DownloadStatus::Queued);
        EXPECT_EQ(stored(added.back().id), added.back());
    }
    EXPECT_EQ(added[0].filename, "a.bin");
    EXPECT_NE(added[1].filename, added[0].filename);
    EXPECT_EQ(added[2].filename, "c.bin");
    EXPECT_EQ(announced(), added);
}

// The batch's links are saved in one transaction: a link whose row the database refuses fails them all, and
// none is stored or announced.
TEST_F(AddDownloadNet, ABatchIsStoredWholeOrNotAtAll)
{
    // Only the URL ending in "/c.bin" is refused. The rows for a.bin and b.bin would be accepted
    // on their own, so their errors below can only come from the shared transaction. All three ask
    // to start at once, which must not happen either.
    execute("CREATE TRIGGER refuse BEFORE INSERT ON downloads WHEN NEW.url LIKE '%/c.bin' "
            "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");

    auto const answers = run(
        core().add_downloads({request(server_.url("/files/a.bin"), true), request(server_.url("/files/b.bin"), true),
                              request(server_.url("/files/c.bin"), true)}));

    ASSERT_EQ(answers.size(), 3U);
    for (auto const& answer : answers) {
        ASSERT_FALSE(answer);
        EXPECT_TRUE(answer.error().is<types::CoreError::Database>()) << types::to_string(answer.error());
    }
    EXPECT_TRUE(run(core().get_downloads())->empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(AddDownloadNet, AStartThatFailsIsLogged)
{
    // The row vanishes as soon as it is written, so the start finds nothing to resume.
    execute("CREATE TRIGGER vanish AFTER INSERT ON downloads BEGIN DELETE FROM downloads WHERE id = NEW.id; END;");

    // The add still succeeds, because the insert itself worked and a failed start is not part of
    // the answer. It is only logged, so the test waits for the line instead of checking once.
    auto const added = add(request(server_.url("/files/a.bin"), true));

    ASSERT_TRUE(added) << types::to_string(added.error());
    auto const line = "Failed to auto-start download: Download not found: " + types::uuid_to_string(added->id);
    EXPECT_TRUE(wait_for([&] { return lines_containing(line) == 1; }));
}

TEST_F(AddDownloadNet, AStreamingLinkIsHandedToTheStreamingStart)
{
    // The upper-case extension and the query string must not hide that this is a streaming link.
    auto given = request(server_.url("/live/Master.M3U8?token=1"));
    given.cookies = "session=1";
    auto media = core::MediaStartRequest{};
    media.master_url = given.url;
    media.cookies = given.cookies;
    media.start_now = given.start_now;
    // The same request goes straight to the streaming start to give a reference result. The server
    // serves nothing at this path, so the test does not fix success or failure; it requires
    // add_download to end the same way, with the same URL or the same error text.
    auto const direct = run(core().start_media_download(media));

    auto const added = add(given);

    ASSERT_EQ(added.has_value(), direct.has_value());
    if (direct) {
        EXPECT_EQ(added->url, direct->url);
    } else {
        EXPECT_EQ(types::to_string(added.error()), types::to_string(direct.error()));
    }
    EXPECT_EQ(lines_containing("[add_download] Intercepted streaming URL \xE2\x86\x92 HLS pipeline"), 1U);
}

} // namespace

} // namespace corvantile::test
