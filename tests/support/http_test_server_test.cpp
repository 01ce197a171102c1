/*
 * Checks the test server from its helpers up to traffic on loopback sockets. The first tests call
 * range parsing, file lookup and content typing directly. The fixtures then give each test fresh
 * servers; a test registers resources or hooks, sends real requests and compares the answer with
 * what the server recorded. Later groups repeat this over TLS, through a forward proxy and through
 * a hand-written SOCKS5 handshake, and the last one stops a server with connections still open.
 * Tests of stalls and delays give the client a short time limit, so a silent server shows as a
 * timeout instead of a hang.
 */
#include "tests/support/http_test_server.hpp"

#include "tests/support/http_test_server_files.hpp"
#include "tests/support/http_test_server_ranges.hpp"
#include "tests/support/http_test_server_test_client.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_certificates.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace corvantile::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

// Byte i is i % 251: a prime period, so a body shifted by any offset a test uses no longer matches.
std::string numbered_bytes(std::size_t size)
{
    auto bytes = std::string(size, '\0');
    for (auto i = std::size_t{0}; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

// Replaces the content of an existing file, which the test for changed files relies on. The stream
// closes on return, so the server can read the full content right after the call. Binary mode
// keeps the bytes and the length as given.
void write_file(std::filesystem::path const& file, std::string const& content)
{
    std::filesystem::create_directories(file.parent_path());
    auto out = std::ofstream{file, std::ios::binary};
    out << content;
}

// Splits "http://host:port/path" for a client that always connects to 127.0.0.1.
struct ParsedUrl
{
    std::string host;
    std::uint16_t port = 0;
    std::string target;
};

ParsedUrl parse_url(std::string const& url)
{
    auto const authority_start = url.find("://") + 3;
    auto const path_start = url.find('/', authority_start);
    auto const authority = url.substr(authority_start, path_start - authority_start);
    auto const colon = authority.rfind(':');
    return ParsedUrl{.host = authority.substr(0, colon),
                     .port = static_cast<std::uint16_t>(std::stoul(authority.substr(colon + 1))),
                     .target = url.substr(path_start)};
}

// ---------------------------------------------------------------------------------------------------------------
// Range header parsing

struct RangeCase
{
    // The header value alone, without the name "Range".
    char const* header;
    std::uint64_t size;
    // Both positions are inclusive, and both are 0 when no part of the body is selected.
    RangeAnswer expected;
};

using Kind = RangeAnswer::Kind;

TEST(HttpTestServerRangeTest, AnswersEveryFormOfOneRange)
{
    // An end past the body is cut to the last byte, so 90-500 of 100 gives 90 to 99. A suffix
    // counts from the end: -30 starts at 100 - 30 = 70, and -300 starts at 0. A start at or past
    // the end, a suffix of 0 and an empty body cannot be satisfied. The twenty-digit start does
    // not fit in 64 bits and counts as malformed, not as a start past the end.
    auto const cases = std::vector<RangeCase>{
        {"bytes=10-19", 100, {Kind::Partial, 10, 19}},
        {"bytes=0-0", 100, {Kind::Partial, 0, 0}}, // the probe of a client that tests for range support
        {"bytes=90-500", 100, {Kind::Partial, 90, 99}},
        {"bytes=10-", 100, {Kind::Partial, 10, 99}},
        {"bytes=99-", 100, {Kind::Partial, 99, 99}},
        {"bytes=-30", 100, {Kind::Partial, 70, 99}},
        {"bytes=-300", 100, {Kind::Partial, 0, 99}},
        {"Bytes=5-5", 100, {Kind::Partial, 5, 5}},
        {"bytes=100-", 100, {Kind::Unsatisfiable, 0, 0}},
        {"bytes=100-200", 100, {Kind::Unsatisfiable, 0, 0}},
        {"bytes=-0", 100, {Kind::Unsatisfiable, 0, 0}},
        {"bytes=0-", 0, {Kind::Unsatisfiable, 0, 0}},
        {"bytes=-5", 0, {Kind::Unsatisfiable, 0, 0}},
        // Not one well-formed byte range: ignored, the whole body is sent.
        {"bytes=19-10", 100, {Kind::Whole, 0, 0}},
        {"bytes=0-1,5-6", 100, {Kind::Whole, 0, 0}},
        {"items=0-1", 100, {Kind::Whole, 0, 0}},
        {"bytes=a-b", 100, {Kind::Whole, 0, 0}},
        {"bytes=-", 100, {Kind::Whole, 0, 0}},
        {"bytes=+1-2", 100, {Kind::Whole, 0, 0}},
        {"bytes=1--2", 100, {Kind::Whole, 0, 0}},
        {"bytes=99999999999999999999-", 100, {Kind::Whole, 0, 0}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(answer_range(c.header, c.size), c.expected) << c.header << " of " << c.size;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Static files

TEST(HttpTestServerFilesTest, FindsFilesAndRefusesEveryWayOutOfTheRoot)
{
    auto const sandbox = Sandbox{};
    write_file(sandbox / "root/media/list.m3u8", "#EXTM3U\n");
    write_file(sandbox / "root/a b.txt", "spaces");
    write_file(sandbox / "secret.txt", "outside");
    // The link's own path contains no "..", so a check of the path text alone would let it
    // through; it has to be resolved to show that it leaves the root.
    std::filesystem::create_symlink(sandbox / "secret.txt", sandbox / "root/link-out");
    auto const files = StaticFiles{sandbox / "root"};

    using Found = StaticFiles::Lookup::Kind;
    struct Case
    {
        char const* path;
        Found expected;
    };
    // The escaped forms decode to "..", "../" and a backslash, so the check has to see the decoded
    // path. "/media/.." is refused although it would lead no further than the root itself. "%zz"
    // and the cut-off "%2" are no valid escapes and are refused too, not taken literally.
    auto const cases = std::vector<Case>{
        {"/media/list.m3u8", Found::Found},
        {"/media/./list.m3u8", Found::Found},
        {"/a%20b.txt", Found::Found},
        {"/missing.bin", Found::Missing},
        {"/media", Found::Missing}, // a folder is no file
        {"/../secret.txt", Found::Refused},
        {"/media/../../secret.txt", Found::Refused},
        {"/media/..", Found::Refused},
        {"/%2e%2e/secret.txt", Found::Refused},
        {"/%2E%2E%2Fsecret.txt", Found::Refused},
        {"/..%5csecret.txt", Found::Refused},
        {"/link-out", Found::Refused},
        {"/bad%zz", Found::Refused},
        {"/truncated%2", Found::Refused},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(files.find(c.path).kind, c.expected) << c.path;
    }
    auto const found = files.find("/media/list.m3u8");
    // Stops the test here if nothing was found, because the next lines dereference the resource.
    ASSERT_TRUE(found.resource);
    EXPECT_EQ(*found.resource->spec().body, "#EXTM3U\n");
    EXPECT_EQ(found.resource->spec().content_type, "application/vnd.apple.mpegurl");
}

TEST(HttpTestServerFilesTest, RereadsAFileThatChanged)
{
    auto const sandbox = Sandbox{};
    write_file(sandbox / "f.txt", "first");
    auto const files = StaticFiles{sandbox.path()};
    EXPECT_EQ(*files.find("/f.txt").resource->spec().body, "first");
    // The new text has 14 bytes against 5, so the two versions differ in size even if both writes
    // get the same modification time.
    write_file(sandbox / "f.txt", "second, longer");
    EXPECT_EQ(*files.find("/f.txt").resource->spec().body, "second, longer");
}

TEST(HttpTestServerFilesTest, PacesEveryFileAndGuardsThoseUnderAProtectedPrefix)
{
    auto const sandbox = Sandbox{};
    write_file(sandbox / "open.bin", "o");
    write_file(sandbox / "private/a.bin", "a");
    write_file(sandbox / "private/staff/b.bin", "b");
    // The order of the prefixes matters: "/private/staff/b.bin" matches both, so the narrower one
    // has to come first to win. With the two swapped, that file would ask for ann's credentials.
    auto const files =
        StaticFiles{sandbox.path(),
                    StaticFilePolicy{.bytes_per_second = 4096,
                                     .protected_prefixes = {{.prefix = "/private/staff/", .credentials = {"boss", "x"}},
                                                            {.prefix = "/private/", .credentials = {"ann", "p:w"}}}}};

    struct Case
    {
        char const* path;
        // No value means that the file is served without credentials.
        std::optional<std::string> user;
    };
    auto const cases = std::vector<Case>{
        {"/open.bin", std::nullopt},
        {"/private/a.bin", "ann"},
        {"/private/staff/b.bin", "boss"}, // the first matching prefix holds
    };
    for (auto const& c : cases) {
        // A copy, because the lookup result that holds the resource is gone at the end of this
        // statement.
        auto const spec = files.find(c.path).resource->spec();
        EXPECT_EQ(spec.bytes_per_second, 4096U) << c.path;
        ASSERT_EQ(spec.basic_auth.has_value(), c.user.has_value()) << c.path;
        if (c.user) {
            EXPECT_EQ(spec.basic_auth->user, *c.user) << c.path;
        }
    }
    // The colon belongs to the password and must not be taken for a separator.
    EXPECT_EQ(files.find("/private/a.bin").resource->spec().basic_auth->password, "p:w");
}

TEST(HttpTestServerFilesTest, GivesMediaFilesTheirContentTypes)
{
    struct Case
    {
        char const* file;
        char const* type;
    };
    // "movie.MP4" shows that the case of the extension does not matter. An unknown extension and a
    // missing one both fall back to the generic binary type.
    auto const cases = std::vector<Case>{
        {"master.m3u8", "application/vnd.apple.mpegurl"},
        {"manifest.mpd", "application/dash+xml"},
        {"seg-1.ts", "video/mp2t"},
        {"movie.MP4", "video/mp4"},
        {"chunk-3.m4s", "video/iso.segment"},
        {"data.bin", "application/octet-stream"},
        {"no-extension", "application/octet-stream"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(content_type_for(c.file), c.type) << c.file;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Resources over the wire

class HttpTestServerNet : public ::testing::Test
{
protected:
    // Below the 251-byte period of the content, so all 100 bytes differ and a slice can match at
    // one offset only.
    static auto constexpr BodySize = std::size_t{100};

    // Runs before each test, so records, counters and registered resources start out empty. The
    // secret file sits beside the root, not in it, as bait for the traversal test.
    void SetUp() override
    {
        write_file(sandbox_ / "root/file.bin", body_);
        write_file(sandbox_ / "root/media/list.m3u8", "#EXTM3U\n");
        write_file(sandbox_ / "secret.txt", "outside the root");
        server_.emplace(HttpTestServer::Options{.root = sandbox_ / "root"});
    }

    [[nodiscard]] HttpTestServer& server() { return *server_; }
    [[nodiscard]] ClientResponse get(std::string_view target, HeaderList const& headers = {})
    {
        return fetch(server().port(), target, headers);
    }

    // The order of these members matters: the server is declared last and so destroyed first,
    // while the folder it serves still exists. It is optional because it is built in SetUp, after
    // the files are written.
    Sandbox sandbox_;
    std::string const body_ = numbered_bytes(BodySize);
    std::optional<HttpTestServer> server_;
};

TEST_F(HttpTestServerNet, ServesAByteRangeOfARootFile)
{
    auto const response = get("/file.bin", {{"Range", "bytes=10-19"}});

    EXPECT_EQ(response.status, 206);
    // The range includes both ends, so 10-19 is ten bytes.
    EXPECT_EQ(response.body, body_.substr(10, 10));
    EXPECT_EQ(response.header("Content-Range"), "bytes 10-19/100");
    // The length is that of the slice; the size of the whole file appears after the slash in
    // Content-Range.
    EXPECT_EQ(response.header("Content-Length"), "10");
    EXPECT_EQ(response.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(response.header("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(response.complete) << response.error;
    EXPECT_EQ(get("/media/list.m3u8").header("Content-Type"), "application/vnd.apple.mpegurl");
}

TEST_F(HttpTestServerNet, AnswersEachRangeFormWithItsStatusAndContentRange)
{
    struct Case
    {
        std::optional<std::string> range;
        unsigned status;
        std::optional<std::string> content_range;
        std::string body;
    };
    // The first and last cases expect the same answer: a list of two ranges is treated as if no
    // range had been sent. The 416 answer names the full size with "*" in place of a range, so a
    // client can correct its request.
    auto const cases = std::vector<Case>{
        {std::nullopt, 200, std::nullopt, body_},
        {"bytes=0-0", 206, "bytes 0-0/100", body_.substr(0, 1)},
        {"bytes=90-", 206, "bytes 90-99/100", body_.substr(90)},
        {"bytes=-5", 206, "bytes 95-99/100", body_.substr(95)},
        {"bytes=100-", 416, "bytes */100", ""},
        {"bytes=0-1,5-6", 200, std::nullopt, body_},
    };
    for (auto const& c : cases) {
        auto headers = HeaderList{};
        if (c.range) {
            headers.emplace_back("Range", *c.range);
        }
        auto const response = get("/file.bin", headers);
        auto const label = c.range.value_or("no Range");
        EXPECT_EQ(response.status, c.status) << label;
        EXPECT_EQ(response.header("Content-Range"), c.content_range) << label;
        // Derived from the expected body, so the 416 case expects a length of "0" and not a
        // missing header.
        EXPECT_EQ(response.header("Content-Length"), std::to_string(c.body.size())) << label;
        EXPECT_EQ(response.body, c.body) << label;
    }
}

TEST_F(HttpTestServerNet, ResourceWithoutRangesAnswersRangedRequestsWithTheWholeBody)
{
    server().serve("/plain", Resource::bytes(body_).without_ranges());

    auto const response = get("/plain", {{"Range", "bytes=10-19"}});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, body_);
    // Without this header a client has no hint that ranges work, and the 200 above tells it that
    // the body starts at byte 0 in spite of its Range.
    EXPECT_EQ(response.header("Accept-Ranges"), std::nullopt);
    EXPECT_EQ(response.header("Content-Range"), std::nullopt);
}

TEST_F(HttpTestServerNet, HeadAnswersAsTheResourceSaysAndKeepsTheConnectionUsable)
{
    struct Case
    {
        char const* name;
        Resource resource;
        unsigned status;
        // No value means that the header must be absent, which is different from a length of 0.
        std::optional<std::string> content_length;
    };
    auto const cases = std::vector<Case>{
        {"like GET", Resource::bytes(body_), 200, "100"},
        {"refused", Resource::bytes(body_).refuse_head(), 405, "23"}, // the length of "405 Method Not Allowed\n"
        {"without length", Resource::bytes(body_).head_without_length(), 200, std::nullopt},
        {"reported length", Resource::bytes(body_).head_reports_length(5000), 200, "5000"},
    };
    for (auto const& c : cases) {
        // Each case registers its resource under the same path, taking the place of the one
        // before.
        server().serve("/r", c.resource);
        // A new client for each case, so a connection spoiled by one HEAD answer cannot fail the
        // next case. Within a case, HEAD and GET share the connection on purpose.
        auto client = TestClient{ClientOptions{.port = server().port()}};

        auto const head = client.request("HEAD", "/r");
        EXPECT_EQ(head.status, c.status) << c.name;
        EXPECT_EQ(head.header("Content-Length"), c.content_length) << c.name;
        EXPECT_TRUE(head.body.empty()) << c.name;
        if (c.status == 405) {
            EXPECT_EQ(head.header("Allow"), "GET") << c.name;
        }
        // A HEAD answer that carried body bytes would corrupt the next answer on the connection.
        auto const next = client.request("GET", "/r", {{"Range", "bytes=1-2"}});
        // Expected in all four cases, including the one that refuses HEAD and the one that reports
        // 5000 bytes: these settings change HEAD answers and leave GET alone.
        EXPECT_EQ(next.status, 206) << c.name;
        EXPECT_EQ(next.body, body_.substr(1, 2)) << c.name;
    }
}

TEST_F(HttpTestServerNet, ChunkedBodyArrivesWholeWithoutLengthOrRanges)
{
    // Several write slices, so several chunks.
    auto const large = numbered_bytes(3 * 1024 * 1024 + 7);
    // The odd size of 3145735 bytes is no multiple of any even slice size, so the body also ends
    // in a shorter piece.
    server().serve("/chunked", Resource::bytes(large).chunked());

    auto const response = get("/chunked", {{"Range", "bytes=0-0"}});

    // The Range asks for one byte, yet the whole body is expected: a chunked resource behaves like
    // one without ranges.
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(response.header("Content-Length"), std::nullopt);
    EXPECT_EQ(response.header("Accept-Ranges"), std::nullopt);
    EXPECT_TRUE(response.complete) << response.error;
    // Compared with == instead of EXPECT_EQ, which would print megabytes of binary data on a
    // mismatch.
    EXPECT_TRUE(response.body == large) << "body of " << response.body.size() << " bytes differs";
}

TEST_F(HttpTestServerNet, StallDeliversTheFirstBytesAndThenNothingUntilTheClientGoes)
{
    server().serve("/stall", Resource::bytes(body_).stall_after(30));
    // Optional so that the test can destroy the client, and with it the connection, before the
    // test ends.
    auto client = std::optional<TestClient>{ClientOptions{.port = server().port()}};

    // The 300 ms are the client's own limit. The server would stay silent for longer, so reaching
    // the limit is the expected end of this request.
    auto const response = client->request("GET", "/stall", {}, 300ms);

    EXPECT_EQ(response.status, 200);
    // The headers still promise all 100 bytes, so to the client this looks like a transfer that
    // hangs and not like a short body.
    EXPECT_EQ(response.header("Content-Length"), "100");
    EXPECT_EQ(response.body, body_.substr(0, 30));
    EXPECT_TRUE(response.timed_out);
    EXPECT_FALSE(response.complete);
    client.reset();
    EXPECT_TRUE(server().wait_for_open_connections(0)) << "the stalled answer should end when its client goes";
}

TEST_F(HttpTestServerNet, StallAppliesToTheBytesOfAPartialAnswer)
{
    server().serve("/stall", Resource::bytes(body_).stall_after(5));

    auto const response =
        TestClient{ClientOptions{.port = server().port()}}.request("GET", "/stall", {{"Range", "bytes=50-"}}, 300ms);

    EXPECT_EQ(response.status, 206);
    // The stall counts bytes sent, not positions in the resource: five bytes from offset 50
    // arrive. Counted by position, the limit of 5 would already be passed at the start and nothing
    // would come.
    EXPECT_EQ(response.body, body_.substr(50, 5));
    EXPECT_TRUE(response.timed_out);
}

TEST_F(HttpTestServerNet, SlowBodyKeepsRoughlyToItsRate)
{
    // 24 KiB at 48 KiB/s: about 0.5 s, the first slice going out at once.
    auto const data = numbered_bytes(24 * 1024);
    server().serve("/slow", Resource::bytes(data).slow(48 * 1024));

    auto const start = Clock::now();
    auto const response = get("/slow");
    auto const elapsed = Clock::now() - start;

    EXPECT_TRUE(response.complete) << response.error;
    EXPECT_TRUE(response.body == data);
    // The lower bound proves the pacing, as an unpaced body of this size crosses the loopback far
    // faster. It stays below the computed 0.5 s because the first slice does not wait. The upper
    // bound is wide, to allow for a slow machine.
    EXPECT_GT(elapsed, 350ms);
    EXPECT_LT(elapsed, 3s);
}

TEST_F(HttpTestServerNet, DelayedHeadersArriveAfterTheDelay)
{
    server().serve("/late", Resource::bytes(body_).delay_headers(150ms));

    auto impatient = TestClient{ClientOptions{.port = server().port()}};
    // 50 ms is well inside the 150 ms delay, so not even a status line may have arrived; the
    // client reports that as status 0.
    auto const early = impatient.request("GET", "/late", {}, 50ms);
    // Taken after the impatient request, so the 50 ms spent there do not count towards the delay
    // checked below.
    auto const start = Clock::now();
    auto const patient = get("/late");

    EXPECT_TRUE(early.timed_out);
    EXPECT_EQ(early.status, 0U);
    EXPECT_EQ(patient.status, 200);
    EXPECT_GE(Clock::now() - start, 150ms);
}

TEST_F(HttpTestServerNet, CloseMidBodyEndsTheConnectionShortOfTheLength)
{
    server().serve("/cut", Resource::bytes(body_).close_after(40));
    auto client = TestClient{ClientOptions{.port = server().port()}};

    // The limit of 2 s is there to tell a close from a stall: a server that went silent would set
    // timed_out, while a closed connection returns at once with the body incomplete.
    auto const response = client.request("GET", "/cut", {}, 2s);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Length"), "100");
    EXPECT_EQ(response.body, body_.substr(0, 40));
    EXPECT_FALSE(response.complete);
    EXPECT_FALSE(response.timed_out) << "the server should have closed, not stalled";
}

TEST_F(HttpTestServerNet, ExplicitStatusesCarryWhatClientsLookFor)
{
    // No header is asked for here, yet the 401 has to carry a challenge, since clients look for it
    // before they send credentials.
    server().serve("/401", Resource::status(401));
    server().serve("/403", Resource::status(403));
    server().serve("/500", Resource::status(500));

    auto const unauthorized = get("/401");
    EXPECT_EQ(unauthorized.status, 401);
    EXPECT_EQ(unauthorized.header("WWW-Authenticate"), "Basic realm=\"corvantile-test\"");
    EXPECT_EQ(get("/403").status, 403);
    EXPECT_EQ(get("/500").status, 500);
    // Nothing is registered under this path and the root has no such file.
    EXPECT_EQ(get("/nothing-here").status, 404);
}

TEST_F(HttpTestServerNet, BasicAuthLetsOnlyTheRightCredentialsThrough)
{
    // The password contains a colon on purpose. Basic credentials are split at the first colon, as
    // a user name cannot contain one; a split at the last would give the user "alice:s3cret" and
    // the password "x".
    server().serve("/private", Resource::bytes("granted").require_basic_auth("alice", "s3cret:x"));
    struct Case
    {
        std::optional<std::string> authorization;
        unsigned status;
    };
    // The refused cases are no header, a wrong password, a wrong user with the right password, and
    // a scheme other than Basic.
    auto const cases = std::vector<Case>{
        {std::nullopt, 401},
        {basic_authorization({.user = "alice", .password = "wrong"}), 401},
        {basic_authorization({.user = "bob", .password = "s3cret:x"}), 401},
        {"Bearer abc", 401},
        {basic_authorization({.user = "alice", .password = "s3cret:x"}), 200},
    };
    for (auto const& c : cases) {
        auto headers = HeaderList{};
        if (c.authorization) {
            headers.emplace_back("Authorization", *c.authorization);
        }
        auto const response = get("/private", headers);
        auto const label = c.authorization.value_or("none");
        EXPECT_EQ(response.status, c.status) << label;
        if (c.status == 401) {
            EXPECT_EQ(response.header("WWW-Authenticate"), "Basic realm=\"corvantile-test\"") << label;
        } else {
            EXPECT_EQ(response.body, "granted");
        }
    }
    // "alice:s3cret:x" in base64, as every client encodes it.
    EXPECT_EQ(basic_authorization({.user = "alice", .password = "s3cret:x"}), "Basic YWxpY2U6czNjcmV0Ong=");
}

TEST_F(HttpTestServerNet, RedirectChainLeadsAcrossHostsToTheFinalResource)
{
    // A second server, so that the last hop changes both the port and the host name.
    auto other = HttpTestServer{};
    other.serve("/final", Resource::bytes("arrived"));
    // Three redirects mean three 307 answers: /start leads to /start-1, that to /start-2, and that
    // to the final URL. The fourth request gets the 200.
    server().serve_redirect_chain("/start", 3, other.localhost_url("/final"), 307);

    // Follow the chain as a client would, recording each hop.
    auto url = server().url("/start");
    auto statuses = std::vector<unsigned>{};
    auto locations = std::vector<std::string>{};
    // The limit of ten ends the loop if the redirects ever form a circle; the chain needs four
    // rounds.
    for (auto hop = 0; hop < 10; ++hop) {
        auto const parsed = parse_url(url);
        auto const response =
            TestClient{ClientOptions{.port = parsed.port, .host = parsed.host}}.request("GET", parsed.target);
        statuses.push_back(response.status);
        auto const location = response.header("Location");
        // An answer without Location is the end of the chain.
        if (!location) {
            EXPECT_EQ(response.body, "arrived");
            break;
        }
        locations.push_back(*location);
        // Inside the chain the location is just a path and needs the current host and port in
        // front. The last one is a full URL and is used as it is.
        url = location->starts_with('/') ? "http://" + parsed.host + ':' + std::to_string(parsed.port) + *location
                                         : *location;
    }

    EXPECT_EQ(statuses, (std::vector<unsigned>{307, 307, 307, 200}));
    EXPECT_EQ(locations, (std::vector<std::string>{"/start-1", "/start-2",
                                                   "http://localhost:" + std::to_string(other.port()) + "/final"}));
    ASSERT_EQ(other.requests().size(), 1U);
    // Shows that the client's host name reached the second server, although both names lead to the
    // same machine.
    EXPECT_EQ(other.requests()[0].header("Host"), "localhost:" + std::to_string(other.port()));
}

TEST_F(HttpTestServerNet, RedirectCarriesEachStatusAndItsLocationVerbatim)
{
    for (auto const status : {301U, 302U, 303U, 307U, 308U}) {
        // The relative location would become "/elsewhere?x=1" if the server resolved it, so the
        // comparison below notices any rewriting.
        server().serve("/moved", Resource::redirect("../elsewhere?x=1", status));
        auto const response = get("/moved");
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.header("Location"), "../elsewhere?x=1");
    }
}

TEST_F(HttpTestServerNet, HookScriptsFailuresBeforeTheResourceAnswers)
{
    server().serve("/segment", Resource::bytes(body_));
    auto numbers_seen = std::vector<std::size_t>{};
    // The count starts at 1 for the first request to this path. Returning no value hands the
    // request on to the registered resource. The vector is captured by reference, so no request
    // for this path may follow once the test body has returned.
    server().on_request("/segment", [&numbers_seen](RecordedRequest const&, std::size_t n) -> std::optional<Resource> {
        numbers_seen.push_back(n);
        if (n <= 2) {
            return Resource::status(500);
        }
        return std::nullopt;
    });

    EXPECT_EQ(get("/segment").status, 500);
    // The query takes no part in matching: this request reaches the same hook and counts as number
    // 2.
    EXPECT_EQ(get("/segment?attempt=2").status, 500);
    auto const third = get("/segment", {{"Range", "bytes=0-9"}});

    // The third request falls through to the resource, which answers its range as if there were no
    // hook.
    EXPECT_EQ(third.status, 206);
    EXPECT_EQ(third.body, body_.substr(0, 10));
    EXPECT_EQ(numbers_seen, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(server().request_count("/segment"), 3U);
}

TEST_F(HttpTestServerNet, HookCanStopHonouringRangesAfterTheFirstRequest)
{
    auto const shared = std::make_shared<std::string const>(body_);
    server().serve("/file", Resource::shared(shared));
    server().on_request("/file", [shared](RecordedRequest const& request, std::size_t n) -> std::optional<Resource> {
        // The first ranged request passes and gets its 206, so a client believes that ranges work.
        // Later ones get the whole body, and the client has to notice the 200 and not append it at
        // offset 50.
        if (n > 1 && request.header("Range")) {
            return Resource::shared(shared).without_ranges();
        }
        return std::nullopt;
    });

    EXPECT_EQ(get("/file", {{"Range", "bytes=0-0"}}).status, 206);
    auto const second = get("/file", {{"Range", "bytes=50-"}});
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, body_);
}

TEST_F(HttpTestServerNet, HookForAnyPathSeesRequestsOfEveryPath)
{
    // The hook answers for "/a", which does not exist, and for "/file.bin", which does, so it
    // comes before the lookup in the root.
    server().on_any_request([](RecordedRequest const& request, std::size_t) -> std::optional<Resource> {
        return Resource::bytes(request.method + ' ' + request.path());
    });

    EXPECT_EQ(get("/a?b=c").body, "GET /a");
    EXPECT_EQ(fetch(server().port(), "/file.bin", {}, "DELETE").body, "DELETE /file.bin");
}

TEST_F(HttpTestServerNet, RecordsEveryRequestWithItsHeadersAndSendsCookieAndDisposition)
{
    server().serve("/page", Resource::bytes("x")
                                .set_cookie("sid=abc123; Path=/")
                                .content_disposition("attachment; filename=\"report.pdf\""));

    auto const first = get("/page");
    // The same header name is sent twice, to check that both entries are kept and not merged or
    // overwritten.
    auto const second = get("/page?view=2", {{"Cookie", "sid=abc123"}, {"X-Trace", "one"}, {"X-Trace", "two"}});

    EXPECT_EQ(first.header("Set-Cookie"), "sid=abc123; Path=/");
    EXPECT_EQ(first.header("Content-Disposition"), "attachment; filename=\"report.pdf\"");
    auto const requests = server().requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].header("Cookie"), std::nullopt);
    auto const& recorded = requests[1];
    EXPECT_EQ(recorded.method, "GET");
    EXPECT_EQ(recorded.target, "/page?view=2");
    EXPECT_EQ(recorded.version, 11U);
    // Asked for in lower case although it was sent as "Cookie": the lookup ignores case.
    EXPECT_EQ(recorded.header("cookie"), "sid=abc123");
    auto const traces = std::count_if(recorded.headers.begin(), recorded.headers.end(),
                                      [](auto const& header) { return header.first == "X-Trace"; });
    EXPECT_EQ(traces, 2);
    EXPECT_EQ(server().request_count("/page"), 2U);
    // Lookup by path finds the request that had a query, while its recorded target still shows
    // that query.
    EXPECT_EQ(server().last_request("/page")->target, "/page?view=2");

    // Clears the request list and the counts by path alike; the resources are not part of the
    // records.
    server().reset_records();
    EXPECT_TRUE(server().requests().empty());
    EXPECT_EQ(server().request_count("/page"), 0U);
}

TEST_F(HttpTestServerNet, KeepAliveServesSeveralRequestsOnOneConnection)
{
    auto client = TestClient{ClientOptions{.port = server().port()}};
    EXPECT_EQ(client.request("GET", "/file.bin").status, 200);
    EXPECT_EQ(client.request("GET", "/file.bin", {{"Range", "bytes=0-0"}}).status, 206);
    // A 404 must not end the connection either.
    EXPECT_EQ(client.request("GET", "/nothing").status, 404);

    auto const requests = server().requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(server().accepted_connections(), 1U);
    // The first and last request carry the same connection number, which agrees with the single
    // accepted connection.
    EXPECT_EQ(requests[0].connection, requests[2].connection);
}

TEST_F(HttpTestServerNet, CountsOpenAndPeakConnections)
{
    {
        // The clients live in an inner block, so leaving it closes all three connections at once.
        auto clients = std::vector<TestClient>{};
        for (auto i = 0; i < 3; ++i) {
            clients.emplace_back(ClientOptions{.port = server().port()});
            // A full answer proves that the server has taken this connection before the next one
            // is opened.
            EXPECT_EQ(clients.back().request("GET", "/file.bin").status, 200);
        }
        // Waits instead of reading the count once, since the server may notice a change a moment
        // later than the client.
        ASSERT_TRUE(server().wait_for_open_connections(3));
        EXPECT_EQ(server().peak_connections(), 3U);
    }
    ASSERT_TRUE(server().wait_for_open_connections(0));
    // The peak and the number of accepted connections do not fall when the clients leave.
    EXPECT_EQ(server().peak_connections(), 3U);
    EXPECT_EQ(server().accepted_connections(), 3U);

    server().reset_records();
    // With no connection open, the reset brings the peak back to 0.
    EXPECT_EQ(server().peak_connections(), 0U);
}

// Answers overlap only while requests do; an idle keep-alive connection is no answer in progress.
TEST_F(HttpTestServerNet, CountsThePeakOfAnswersInProgress)
{
    server().serve("/late", Resource::bytes(body_).delay_headers(200ms));
    {
        auto client = TestClient{ClientOptions{.port = server().port()}};
        // Each request waits for its answer, so three answers on one open connection never overlap
        // and the peak stays at 1.
        for (auto i = 0; i < 3; ++i) {
            EXPECT_EQ(client.request("GET", "/late").status, 200);
        }
    }
    EXPECT_EQ(server().peak_answers(), 1U);

    auto clients = std::vector<std::thread>{};
    for (auto i = 0; i < 2; ++i) {
        // Both answers are held back for 200 ms, which gives the second thread time to send its
        // request while the first is still waiting.
        clients.emplace_back([this] { EXPECT_EQ(get("/late").status, 200); });
    }
    for (auto& client : clients) {
        // Joined before the peak is read, and before the fixture that the threads use through this
        // can go away.
        client.join();
    }
    EXPECT_EQ(server().peak_answers(), 2U);
}

TEST_F(HttpTestServerNet, MalformedRequestsGet400AndTheConnectionCloses)
{
    // The three are a request line without target and version, a header line without a colon, and
    // an HTTP version that does not exist.
    for (auto const* const raw :
         {"NOT-HTTP\r\n\r\n", "GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n", "GET / HTTP/9.9\r\n\r\n"}) {
        // The server closes after each 400, so every case needs its own connection.
        auto client = TestClient{ClientOptions{.port = server().port()}};
        auto const response = client.send_raw(raw);
        EXPECT_EQ(response.status, 400) << raw;
        EXPECT_EQ(response.header("Connection"), "close") << raw;
    }
}

TEST_F(HttpTestServerNet, RefusesTraversalOutOfTheRoot)
{
    // The plain, the percent-encoded and the nested form of the same escape; each would resolve to
    // the file beside the root.
    for (auto const* const target : {"/../secret.txt", "/%2e%2e/secret.txt", "/media/../../secret.txt"}) {
        auto const response = get(target);
        EXPECT_EQ(response.status, 403) << target;
        // The text is the content that SetUp writes to that file, so this fails if the answer
        // leaks it in spite of its status.
        EXPECT_EQ(response.body.find("outside the root"), std::string::npos) << target;
    }
}

TEST_F(HttpTestServerNet, ServesALargeBodyAtLoopbackSpeed)
{
    auto const large = std::make_shared<std::string const>(numbered_bytes(64 * 1024 * 1024));
    server().serve("/large", Resource::shared(large));

    // Hundreds of MB/s in an optimised build; the bound leaves room for a busy machine, and under AddressSanitizer
    // (every copy checked) for several times that.
#if defined(__SANITIZE_ADDRESS__)
    auto constexpr BoundSeconds = 30.0;
#else
    // For 64 MiB this asks for no more than 8 MiB per second, so it catches a gross slowdown and
    // is no measure of speed.
    auto constexpr BoundSeconds = 8.0;
#endif
    auto const start = Clock::now();
    auto const response = TestClient{ClientOptions{.port = server().port()}}.request("GET", "/large", {}, 60s);
    auto const elapsed = std::chrono::duration<double>(Clock::now() - start);

    ASSERT_TRUE(response.complete) << response.error;
    EXPECT_TRUE(response.body == *large);
    EXPECT_LT(elapsed.count(), BoundSeconds);
    // Kept in the test report for comparison between runs: 64 MiB in 0.25 s is recorded as 256.
    RecordProperty("megabytes_per_second", static_cast<int>(64.0 / elapsed.count()));
}

// ---------------------------------------------------------------------------------------------------------------
// HTTPS

class HttpTestServerTlsNet : public ::testing::Test
{
protected:
    // The server is already running at this point, as a member initializer built it; resources can
    // be added afterwards.
    void SetUp() override { server_.serve("/file.bin", Resource::bytes(body_)); }

    std::string const body_ = numbered_bytes(100);
    HttpTestServer server_{HttpTestServer::Options{.https = true}};
};

TEST_F(HttpTestServerTlsNet, ClientVerifiesTheServerAgainstTheCaFileUnderBothNames)
{
    EXPECT_TRUE(server_.base_url().starts_with("https://127.0.0.1:"));
    // The certificate has to be valid for the address and for the name, since clients check the
    // one they were given.
    for (auto const* const host : {"127.0.0.1", "localhost"}) {
        auto client =
            TestClient{ClientOptions{.port = server_.port(), .host = host, .tls = true, .ca_file = server_.ca_file()}};
        auto const response = client.request("GET", "/file.bin", {{"Range", "bytes=10-19"}});
        EXPECT_EQ(response.status, 206) << host;
        EXPECT_EQ(response.body, body_.substr(10, 10)) << host;
    }
}

TEST_F(HttpTestServerTlsNet, VerificationFailsForAnotherCaOrAnotherName)
{
    auto const sandbox = Sandbox{};
    // A freshly made authority that has nothing to do with the one that signed the server's
    // certificate.
    write_pem_file(sandbox / "other-ca.pem", make_test_certificates().ca_pem);

    // Creating the client already performs the handshake, so no request is needed to see the
    // failure. The parentheses around the options keep their commas inside one macro argument.
    EXPECT_THROW(TestClient(ClientOptions{.port = server_.port(), .tls = true, .ca_file = sandbox / "other-ca.pem"}),
                 std::runtime_error);
    // The right authority this time, so the failure comes from the name, which the certificate
    // does not cover.
    EXPECT_THROW(TestClient(ClientOptions{
                     .port = server_.port(), .host = "example.test", .tls = true, .ca_file = server_.ca_file()}),
                 std::runtime_error);
}

// ---------------------------------------------------------------------------------------------------------------
// Forward proxy

class HttpTestServerProxyNet : public ::testing::Test
{
protected:
    void SetUp() override { origin_.serve("/file.bin", Resource::bytes(body_)); }

    std::string const body_ = numbered_bytes(100);
    // Must stay above proxy_: members are initialized in the order of their declaration, and the
    // proxy's options copy these credentials.
    BasicCredentials const credentials_{.user = "proxy-user", .password = "proxy-pass"};
    HttpTestServer origin_;
    HttpTestServer tls_origin_{HttpTestServer::Options{.https = true}};
    HttpTestServer proxy_{
        HttpTestServer::Options{.proxy = HttpTestServer::ProxyOptions{.required_credentials = credentials_}}};
};

TEST_F(HttpTestServerProxyNet, ForwardsAnAbsoluteFormRequestAndRecordsProxyAuthorization)
{
    // A full URL as the request target is how a client asks a proxy to forward a plain HTTP
    // request.
    auto const target = origin_.url("/file.bin?q=1");
    auto client = TestClient{ClientOptions{.port = proxy_.port()}};

    auto const response = client.request("GET", target,
                                         {{"Host", "127.0.0.1:" + std::to_string(origin_.port())},
                                          {"Proxy-Authorization", basic_authorization(credentials_)},
                                          {"Range", "bytes=10-19"}});
    // Sent on the same client connection, to show that forwarding one answer leaves it usable for
    // another.
    auto const again = client.request("GET", target, {{"Proxy-Authorization", basic_authorization(credentials_)}});

    EXPECT_EQ(response.status, 206);
    EXPECT_EQ(response.header("Content-Range"), "bytes 10-19/100");
    EXPECT_EQ(response.body, body_.substr(10, 10));
    EXPECT_EQ(again.body, body_) << "the proxy connection should stay usable";
    auto const at_proxy = proxy_.requests();
    ASSERT_EQ(at_proxy.size(), 2U);
    EXPECT_EQ(at_proxy[0].target, target);
    EXPECT_EQ(at_proxy[0].header("Proxy-Authorization"), basic_authorization(credentials_));
    auto const at_origin = origin_.requests();
    ASSERT_EQ(at_origin.size(), 2U);
    // The proxy recorded the full URL, while the origin sees just the path and query.
    // Proxy-Authorization is meant for the proxy alone and must not travel on.
    EXPECT_EQ(at_origin[0].target, "/file.bin?q=1");
    EXPECT_EQ(at_origin[0].header("Proxy-Authorization"), std::nullopt);
}

TEST_F(HttpTestServerProxyNet, DemandsCredentialsWith407)
{
    // The user is right and the password wrong, so both parts have to be compared.
    auto const response =
        fetch(proxy_.port(), origin_.url("/file.bin"),
              {{"Proxy-Authorization", basic_authorization({.user = "proxy-user", .password = "no"})}});

    EXPECT_EQ(response.status, 407);
    EXPECT_EQ(response.header("Proxy-Authenticate"), "Basic realm=\"corvantile-proxy\"");
    // The refusal has to come before any contact with the origin.
    EXPECT_TRUE(origin_.requests().empty());
}

TEST_F(HttpTestServerProxyNet, TunnelsConnectToAnHttpsOrigin)
{
    tls_origin_.serve("/secure", Resource::bytes(body_));

    // Port, host and CA file are those of the origin, because the TLS session runs through the
    // tunnel to it. The proxy has its own port, and its credentials go with the CONNECT request
    // and not with the requests inside the tunnel.
    auto client =
        TestClient{ClientOptions{.port = tls_origin_.port(),
                                 .host = "127.0.0.1",
                                 .tls = true,
                                 .ca_file = tls_origin_.ca_file(),
                                 .proxy_port = proxy_.port(),
                                 .proxy_headers = {{"Proxy-Authorization", basic_authorization(credentials_)}}}};
    auto const first = client.request("GET", "/secure", {{"Range", "bytes=0-9"}});
    auto const second = client.request("GET", "/secure");

    EXPECT_EQ(first.status, 206);
    EXPECT_EQ(first.body, body_.substr(0, 10));
    EXPECT_EQ(second.body, body_);
    auto const at_proxy = proxy_.requests();
    // Two requests reached the origin but the proxy saw one CONNECT: what passes inside the tunnel
    // is encrypted and not recorded there.
    ASSERT_EQ(at_proxy.size(), 1U);
    EXPECT_EQ(at_proxy[0].method, "CONNECT");
    EXPECT_EQ(at_proxy[0].target, "127.0.0.1:" + std::to_string(tls_origin_.port()));
    EXPECT_EQ(at_proxy[0].header("Proxy-Authorization"), basic_authorization(credentials_));
    EXPECT_EQ(tls_origin_.request_count("/secure"), 2U);
}

TEST_F(HttpTestServerProxyNet, RefusesTargetsOutsideTheLoopback)
{
    // Valid credentials, so that the 403 can only be about the target and is not hidden by a 407.
    auto const authorization = HeaderList{{"Proxy-Authorization", basic_authorization(credentials_)}};
    EXPECT_EQ(fetch(proxy_.port(), "http://192.0.2.1/file.bin", authorization).status, 403);
    EXPECT_EQ(fetch(proxy_.port(), "example.test:443", authorization, "CONNECT").status, 403);
}

// The SOCKS5 reply code for a CONNECT to `address` (type and bytes as sent, port included), after a greeting
// that offers no authentication; with success, `request` is then sent through the tunnel and its answer read.
struct SocksOutcome
{
    int reply = -1; // -1: no reply
    std::string answer;
};

// Runs the client side of the handshake with blocking calls. The address must hold the type byte,
// the address and two port bytes, as they follow the fixed start of the request.
SocksOutcome socks5_connect(std::uint16_t proxy_port, std::string const& address, std::string const& request = {})
{
    namespace net = boost::asio;
    auto io = net::io_context{};
    auto socket = net::ip::tcp::socket{io};
    socket.connect({net::ip::address_v4::loopback(), proxy_port});
    auto ec = boost::system::error_code{};
    auto reply = std::array<unsigned char, 10>{};
    // Version 5, one method offered, method 0. The s suffix is needed because of the zero byte, at
    // which a plain C string would end.
    net::write(socket, net::buffer("\x05\x01\x00"s), ec);
    // The answer to the greeting has two bytes; its content is not checked, and the ten-byte read
    // below overwrites it.
    net::read(socket, net::buffer(reply, 2), ec);
    net::write(socket, net::buffer("\x05\x01\x00"s + address), ec);
    net::read(socket, net::buffer(reply), ec);
    // Each call overwrites ec, so this looks at the last read: if fewer than ten reply bytes
    // arrive, the outcome keeps -1.
    if (ec) {
        return {};
    }
    auto outcome = SocksOutcome{.reply = reply[1], .answer = {}};
    if (outcome.reply == 0) {
        net::write(socket, net::buffer(request), ec);
        auto answer = std::array<char, 4096>{};
        // Reads until the far side closes, which ends the loop through ec. The request therefore
        // has to ask for "Connection: close"; on a connection kept alive the loop would go on
        // waiting.
        for (auto n = socket.read_some(net::buffer(answer), ec); !ec; n = socket.read_some(net::buffer(answer), ec)) {
            outcome.answer.append(answer.data(), n);
        }
    }
    return outcome;
}

TEST_F(HttpTestServerProxyNet, Socks5ConnectsOnlyToTheLoopback)
{
    auto socks = HttpTestServer{HttpTestServer::Options{.proxy = HttpTestServer::ProxyOptions{.socks5 = true}}};
    // The port in network order, high byte first: 8080 is 0x1F90 and becomes 0x1F, 0x90.
    auto const port = std::string{static_cast<char>(origin_.port() >> 8U), static_cast<char>(origin_.port() & 0xFFU)};
    auto const request = std::string{"GET /file.bin HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"};

    // Type 3 is a name with its length in front, here 9 for "localhost".
    auto const by_name = socks5_connect(socks.port(), "\x03\x09localhost" + port, request);
    EXPECT_EQ(by_name.reply, 0);
    EXPECT_TRUE(by_name.answer.starts_with("HTTP/1.1 200 OK\r\n")) << by_name.answer;
    EXPECT_TRUE(by_name.answer.ends_with(body_));
    auto const by_address = socks5_connect(socks.port(), "\x01\x7f\x00\x00\x01"s + port, request);
    EXPECT_EQ(by_address.reply, 0);
    EXPECT_TRUE(by_address.answer.ends_with(body_));
    EXPECT_EQ(origin_.request_count("/file.bin"), 2U);

    EXPECT_EQ(socks5_connect(socks.port(), "\x01\xc0\x00\x02\x01\x00\x50"s).reply, 2);
    // The name stands in a literal of its own because its first letter is a hex digit and would be
    // read as part of the escape before it.
    EXPECT_EQ(socks5_connect(socks.port(), "\x03\x0c"s + "example.test" + "\x00\x50"s).reply, 2);
    // Type 4 with 16 address bytes is IPv6, which gets reply 8 for an unsupported address type.
    EXPECT_EQ(socks5_connect(socks.port(), "\x04"s + std::string(16, '\0') + port).reply, 8);
    auto const targets = socks.requests();
    // Five attempts, four records: the one with the unsupported type never yields a target. Both
    // refused targets are recorded.
    ASSERT_EQ(targets.size(), 4U);
    EXPECT_EQ(targets[0].target, "localhost:" + std::to_string(origin_.port()));
    EXPECT_EQ(targets[1].target, "127.0.0.1:" + std::to_string(origin_.port()));
    EXPECT_EQ(targets[2].target, "192.0.2.1:80");
    EXPECT_EQ(targets[3].target, "example.test:80");
}

// ---------------------------------------------------------------------------------------------------------------
// Stopping

TEST(HttpTestServerStopNet, StopsPromptlyWhileConnectionsStallOrIdle)
{
    // Held by pointer so that the test can destroy the server at a chosen moment and time it.
    auto server = std::make_unique<HttpTestServer>();
    server->serve("/stall", Resource::bytes(numbered_bytes(1000)).stall_after(10));
    server->serve("/slow", Resource::bytes(numbered_bytes(1000)).slow(1));
    auto stalled = TestClient{ClientOptions{.port = server->port()}};
    EXPECT_TRUE(stalled.request("GET", "/stall", {}, 100ms).timed_out);
    auto paced = TestClient{ClientOptions{.port = server->port()}};
    EXPECT_TRUE(paced.request("GET", "/slow", {}, 100ms).timed_out);
    auto idle = TestClient{ClientOptions{.port = server->port()}};
    // The idle client has sent nothing, so this wait is what ensures that the server has accepted
    // it before the stop.
    ASSERT_TRUE(server->wait_for_open_connections(3));

    auto const start = Clock::now();
    // Destroying the server is what stops it, and it has to end a stalled, a paced and an idle
    // connection without waiting for their clients.
    server.reset();

    // The paced connection alone would take 1000 s; the slack is for a loaded machine.
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(idle.request("GET", "/stall", {}, 1s).status, 0U) << "the idle connection should be closed";
}

} // namespace
} // namespace corvantile::test
