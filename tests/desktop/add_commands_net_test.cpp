/*
 * Runs the desktop commands that add downloads, start streams and probe links against a local test
 * server, and checks their JSON replies, the lines they log and what the core stored. Commands go
 * through call(); added() and added_list() turn a reply into download records and note the ids in
 * added_ for the cleanup after the test. Requests that should be refused are compared with the
 * exact failure text.
 */
#include "core/core_parts.hpp"
#include "tests/desktop/commands_net_fixture.hpp"
#include "tests/support/wait_for.hpp"
#include "types/download_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvantile::test {
namespace {

using desktop::host::failure_reply;
using types::DownloadStatus;

class AddCommandsNet : public CommandsNetFixture
{
protected:
    // The default queue goes by the nil UUID, given as text because command arguments are JSON.
    static nlohmann::json default_queue() { return types::uuid_to_string(types::nil_uuid()); }

    // The record a successful add answers; the download is stopped at the end of the test.
    types::Download added(desktop::host::CommandReply const& reply)
    {
        // The text is a download record only if the command succeeded; otherwise it holds the
        // failure, which is printed here.
        EXPECT_TRUE(reply.ok) << reply.text;
        auto download = types::download_from_value(nlohmann::json::parse(reply.text)).value();
        added_.push_back(download.id);
        return download;
    }

    // A batch answers an array. The records keep its order, so tests can compare them by index,
    // and each id is noted for the cleanup as with a single add.
    std::vector<types::Download> added_list(desktop::host::CommandReply const& reply)
    {
        EXPECT_TRUE(reply.ok) << reply.text;
        auto downloads = std::vector<types::Download>{};
        for (auto const& value : nlohmann::json::parse(reply.text)) {
            downloads.push_back(types::download_from_value(value).value());
            added_.push_back(downloads.back().id);
        }
        return downloads;
    }

    std::vector<types::CoreEvent> events_of(types::Uuid const& id)
    {
        auto found = std::vector<types::CoreEvent>{};
        for (auto const& event : events()) {
            std::visit(
                [&](auto const& e) {
                    // Only events that carry a whole record are kept. Those that name a download
                    // just by its id, such as a status change, are passed over.
                    if constexpr (requires { e.download; }) {
                        if (e.download.id == id) {
                            found.push_back(e);
                        }
                    }
                },
                event);
        }
        return found;
    }
};

// Information probed earlier is handed in with the add. It must already be in the first event, and
// the run that starts at once must not lose its segments to a late save of the added record.
TEST_F(AddCommandsNet, ProbedInformationIsAnnouncedWithTheAddAndTheStartedRunKeepsItsPlan)
{
    auto const data = random_bytes(FileBytes, 71);
    // The URL ends in "get", so the expected name can only come from the probed information.
    server_.serve("/files/get", Resource::bytes(data));
    auto const final_url = server_.url("/files/get");

    auto const download = added(
        call("add_download",
             {{"url", server_.url("/files/get")},
              {"destination", destination().string()},
              {"queue_id", default_queue()},
              {"probed_info", {{"filename", "Report: final?.pdf"}, {"size", data.size()}, {"final_url", final_url}}}}));
    // The colon and the question mark are each replaced by an underscore, while the space and the
    // extension stay.
    EXPECT_EQ(download.filename, "Report_ final_.pdf");
    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    // The completed status can be seen before the run is over, so the test waits for its end
    // before it reads the stored segments.
    wait_until_ended(download.id);

    auto const seen = events_of(download.id);
    // The first event must be the add itself with name, size and final URL filled in, so a
    // listener never sees the download without them.
    ASSERT_FALSE(seen.empty());
    auto const* announced = std::get_if<types::event::DownloadAdded>(&seen.front());
    ASSERT_NE(announced, nullptr);
    EXPECT_EQ(announced->download.filename, "Report_ final_.pdf");
    EXPECT_EQ(announced->download.size, data.size());
    EXPECT_EQ(announced->download.final_url, final_url);
    EXPECT_TRUE(read_file(destination() / "Report_ final_.pdf") == data);
    EXPECT_FALSE(stored(download.id).segments.empty()) << "the plan the run made was not saved over";
}

TEST_F(AddCommandsNet, StartLaterAndStartImmediatelyDefaultOppositeWays)
{
    server_.serve("/a.bin", Resource::bytes(random_bytes(64 * KiB, 72)));
    auto const single = added(
        call("add_download",
             {{"url", server_.url("/a.bin")}, {"destination", destination().string()}, {"queue_id", default_queue()}}));
    EXPECT_TRUE(wait_for_status(single.id, DownloadStatus::Completed)) << "start_later absent: started at once";

    // The middle link is invalid. It must cost only its own entry: the command still succeeds and
    // the other two keep their order.
    auto const batch = added_list(
        call("add_downloads_batch",
             {{"downloads",
               {{{"url", server_.url("/a.bin")}}, {{"url", "not a link"}}, {{"url", server_.url("/a.bin?second")}}}},
              {"destination", destination().string()},
              {"queue_id", default_queue()}}));
    ASSERT_EQ(batch.size(), 2U) << "the refused link is left out";
    EXPECT_EQ(batch[0].url, server_.url("/a.bin"));
    EXPECT_EQ(batch[1].url, server_.url("/a.bin?second"));
    EXPECT_EQ(lines_containing("Failed to add download not a link: Invalid URL: not a link"), 1U);
    // Checking the registry as well as the status shows that no run was started behind a record
    // that says queued.
    for (auto const& download : batch) {
        EXPECT_EQ(stored(download.id).status, DownloadStatus::Queued) << "start_immediately absent: only queued";
        EXPECT_FALSE(registered(download.id));
    }
}

TEST_F(AddCommandsNet, IdentifiersAreCheckedOnlyForPlainLinks)
{
    // The queue id "abc" is used for both calls below, so the kind of link is the only thing that
    // differs between them.
    auto const bad_queue =
        nlohmann::json{{"url", server_.url("/a.bin")}, {"destination", destination().string()}, {"queue_id", "abc"}};
    EXPECT_EQ(call("add_download", bad_queue),
              failure_reply("invalid length: expected length 32 for simple format, found 3"));

    auto streaming = bad_queue;
    // The extension is in capitals and followed by a query, and the link must still be recognised
    // as a playlist.
    streaming["url"] = server_.url("/live/MASTER.M3U8?token=1");
    auto const reply = call("add_download", streaming);
    // Nothing is served at this address, so the outcome itself is left open. The check is only
    // that the refusal of the queue id is not what comes back.
    EXPECT_EQ(reply.text.find("invalid length"), std::string::npos) << "handed to the media start: " << reply.text;
    EXPECT_EQ(lines_containing("[add_download] URL=" + server_.url("/live/MASTER.M3U8?token=1") + " start_later=None"),
              1U);
}

TEST_F(AddCommandsNet, OnlyTheTwoStreamingProtocolsAreTaken)
{
    // "direct" is not a streaming protocol, and "HLS" shows that the name is compared with its
    // case.
    for (auto const* protocol : {"direct", "HLS"}) {
        EXPECT_EQ(
            call("start_media_download", {{"master_url", server_.url("/live/master.m3u8")}, {"protocol", protocol}}),
            failure_reply(std::string{"Unsupported media protocol: "} + protocol));
    }
    // The call is logged even though it is refused, and absent options appear as None.
    EXPECT_EQ(lines_containing("[start_media_download] protocol=direct variant=None start_later=None"), 1U);
}

TEST_F(AddCommandsNet, AStreamStartedLaterIsQueuedWithoutAJob)
{
    // The master playlist names one variant, whose media playlist in turn names one segment, so a
    // job that did start would have something to fetch.
    server_.serve("/live/master.m3u8",
                  Resource::bytes("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\nlow.m3u8\n",
                                  "application/vnd.apple.mpegurl"));
    server_.serve("/live/low.m3u8",
                  Resource::bytes("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg0.ts\n#EXT-X-ENDLIST\n",
                                  "application/vnd.apple.mpegurl"));
    server_.serve("/live/seg0.ts", Resource::bytes(std::string(188, 'G')));

    // Index 3 lies beyond the single variant listed, and a start for later is still expected to
    // accept it.
    auto const download = added(call("start_media_download", {{"master_url", server_.url("/live/master.m3u8")},
                                                              {"protocol", "dash"},
                                                              {"variant_index", 3},
                                                              {"start_later", true}}));

    EXPECT_EQ(download.status, DownloadStatus::Queued);
    EXPECT_FALSE(run(core::CoreParts::of(core()).streaming_jobs->contains(download.id)));
    // Only the segment is checked, so reading the playlists while adding is allowed.
    EXPECT_TRUE(server_.requests_for("/live/seg0.ts").empty()) << "nothing fetched for a later start";
    EXPECT_EQ(lines_containing("[start_media_download] protocol=dash variant=Some(3) start_later=Some(true)"), 1U);
}

TEST_F(AddCommandsNet, ProbeEntriesKeepTheOrderAndAFailingLinkNeverFailsTheCommand)
{
    server_.serve("/report.pdf", Resource::bytes(std::string(2048, 'x'), "application/pdf"));
    server_.serve("/private.bin", Resource::bytes("secret").require_basic_auth("user", "password"));
    server_.serve("/missing", Resource::status(404));
    // A second server is started only to obtain an address and is destroyed before the probe, so
    // that nothing answers there. The optional makes it possible to end it early, and the URL is
    // copied out first.
    auto closed = std::optional<HttpTestServer>{std::in_place};
    auto const unreachable = closed->url("/file.bin");
    closed.reset();

    // Each of the five links ends differently: unreadable, found, protected, missing and
    // unreachable. The entries are checked by position, so a failing link has to keep its place in
    // the answer.
    auto const reply = call("probe_links", {{"urls",
                                             {"no url at all", server_.url("/report.pdf"), server_.url("/private.bin"),
                                              server_.url("/missing"), unreachable}}});
    ASSERT_TRUE(reply.ok) << reply.text;
    auto const entries = nlohmann::json::parse(reply.text);
    ASSERT_EQ(entries.size(), 5U);
    // The first entry is compared as a whole, which also fixes the set of keys: values that are
    // not known are present as null, not left out.
    EXPECT_EQ(entries[0], (nlohmann::json{{"url", "no url at all"},
                                          {"final_url", nullptr},
                                          {"filename", "unknown"},
                                          {"size", nullptr},
                                          {"content_type", nullptr},
                                          {"resumable", false},
                                          {"error", "Invalid URL"},
                                          {"requires_auth", false}}));
    EXPECT_EQ(entries[1]["filename"], "report.pdf");
    EXPECT_EQ(entries[1]["size"], 2048);
    EXPECT_EQ(entries[1]["resumable"], true);
    EXPECT_EQ(entries[1]["error"], nullptr);
    // A protected link is marked as such, and its size stays null instead of taking the length of
    // the refusal.
    EXPECT_EQ(entries[2]["requires_auth"], true);
    EXPECT_EQ(entries[2]["size"], nullptr);
    EXPECT_EQ(entries[3]["filename"], "unknown");
    EXPECT_EQ(entries[3]["size"], nullptr) << "an error page's length describes nothing";
    EXPECT_EQ(entries[3]["error"], "Server error: 404 - Not Found");
    EXPECT_EQ(entries[4]["filename"], "unknown");
    // rfind with position 0 finds the text only at the very start, so this tests the prefix. The
    // rest of the message depends on the system.
    EXPECT_EQ(entries[4]["error"].get<std::string>().rfind("Network error: ", 0), 0U) << entries[4];
}

} // namespace
} // namespace corvantile::test
