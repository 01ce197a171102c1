/*
 * Probes links on a scripted HTTP server and checks the name, size, type, resumability and need
 * for a login that the core reports. A probe sends a HEAD and, where that leaves the size open, a
 * GET for one byte. script() sets the answer to both, probe() runs the core, and gets_of() then
 * tells from the server's records whether the GET was sent. Later tests cover error statuses,
 * redirects and requests that cannot be completed.
 */
#include "core/url/url.hpp"
#include "types/probe_result_json.hpp"

#include "tests/core/core_net_fixture.hpp"

#include <algorithm>

namespace corvantile::types {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProbeResult. A failed comparison then prints both results as JSON.
inline void PrintTo(ProbeResult const& result, std::ostream* out)
{
    *out << probe_result_to_json(result);
}

} // namespace corvantile::types

namespace corvantile::test {

namespace {

using types::ProbeResult;

// One scripted server and what probing it must give.
struct ProbeCase
{
    // The table's rows fill these fields by position, so a field added anywhere but at the end
    // shifts the values of every row.
    std::string_view what;
    std::string path;
    Resource head;               // the answer to the HEAD
    std::optional<Resource> get; // the answer to the ranged GET; none: it must not be sent
    std::string filename;
    // Empty means that the probe must report no size. That differs from 0, which the row with the
    // empty file expects.
    std::optional<std::uint64_t> size{};
    std::optional<std::string> content_type{};
    bool resumable = false;
    bool requires_auth = false;
};

Resource head_without_length(std::string content_type = "")
{
    return std::move(Resource::bytes("", std::move(content_type)).head_without_length());
}

// Carries no type of its own, so the result keeps the HEAD's unless a row adds one. In bytes
// 0-0/12345 the total follows the slash; a * there leaves the size unknown, but the download still
// counts as resumable.
Resource partial(std::string content_range)
{
    return std::move(Resource::status(206).header("Content-Range", std::move(content_range)));
}

// The body's ten bytes give these rows their size. A readable filename* comes first, then
// filename, then the last part of the path: an ISO-8859-1 filename* gives way to cafe.txt, and one
// without its second quote leaves fallback. In the first such row %E2%82%AC%20 decodes to the euro
// sign and a space, giving the name that ends in rates.txt.
Resource named(std::string content_disposition)
{
    return std::move(Resource::bytes("0123456789").content_disposition(std::move(content_disposition)));
}

Resource typed(std::string content_type)
{
    return Resource::bytes("0123456789", std::move(content_type));
}

class LinkProbeNet : public CoreNetFixture
{
protected:
    // The handler holds copies of both answers, since c may be a temporary that is gone after this
    // call. HEAD gets the first, other methods the second, which may be empty.
    void script(ProbeCase const& c)
    {
        server_.on_request(c.path, [head = c.head, get = c.get](RecordedRequest const& request, std::size_t) {
            return request.method == "HEAD" ? std::optional{head} : get;
        });
    }

    types::Result<ProbeResult> probe(std::string const& link)
    {
        return run(core().probe_url(url::Url::parse(link).value()));
    }

    [[nodiscard]] std::size_t gets_of(std::string_view path) const
    {
        auto const requests = server_.requests_for(path);
        return static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(), [](auto const& r) { return r.method == "GET"; }));
    }
};

// A length in the HEAD's answer, even 0, settles the result, and so does a 401 or 403: no GET may
// follow. Without a length, or after a 500, the ranged GET decides.
TEST_F(LinkProbeNet, EachAnswerGivesExactlyItsResult)
{
    auto const octets = std::string{"application/octet-stream"};
    auto const plain_text = std::string{"text/plain; charset=utf-8"};
    auto const cases = std::vector<ProbeCase>{
        // What the HEAD alone tells.
        {"length and ranges",
         "/head/file.bin",
         Resource::bytes(std::string(5000, 'x')),
         {},
         "file.bin",
         5000,
         octets,
         true},
        {"Accept-Ranges in capitals",
         "/head/caps.bin",
         std::move(Resource::bytes(std::string(5000, 'x')).without_ranges().header("Accept-Ranges", "Bytes")),
         {},
         "caps.bin",
         5000,
         octets,
         false},
        {"a length of 0", "/head/empty.bin", Resource::bytes(""), {}, "empty.bin", 0, octets, true},
        {"401", "/auth/secret", Resource::status(401), {}, "secret", {}, {}, false, true},
        {"403 on a bare path", "/", Resource::status(403), {}, "download", {}, {}, false, true},
        // No length: the ranged GET decides.
        {"206 with a total", "/get/stream", head_without_length("video/mp4"), partial("bytes 0-0/12345"), "stream.mp4",
         12345, "video/mp4", true},
        {"206 with the total *",
         "/get/live",
         head_without_length(octets),
         partial("bytes 0-0/*"),
         "live",
         {},
         octets,
         true},
        {"200 of 1024 bytes",
         "/get/small",
         head_without_length(),
         std::move(Resource::bytes(std::string(1024, 'x')).without_ranges()),
         "small",
         {},
         octets,
         false},
        {"200 of 1025 bytes", "/get/big", head_without_length(),
         std::move(Resource::bytes(std::string(1025, 'x')).without_ranges()), "big", 1025, octets, false},
        {"416 gives its total only",
         "/get/thing",
         head_without_length(),
         std::move(Resource::status(416)
                       .header("Content-Range", "bytes */777")
                       .content_type("text/html")
                       .content_disposition("attachment; filename=\"error.html\"")),
         "thing",
         777,
         {},
         true},
        {"500 to the HEAD, 206 to the GET", "/get/pkg", Resource::status(500),
         std::move(partial("bytes 0-0/4096").content_type("application/zip")), "pkg.zip", 4096, "application/zip",
         true},
        // Content-Disposition.
        {"filename* in UTF-8 wins",
         "/cd/fallback",
         named("attachment; filename=\"plain.txt\"; filename*=UTF-8''%E2%82%AC%20rates.txt"),
         {},
         "\xE2\x82\xAC rates.txt",
         10,
         octets,
         true},
        {"filename* with a right-to-left override",
         "/cd/fallback",
         named("attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe"),
         {},
         "invoicefdp.exe",
         10,
         octets,
         true},
        {"filename* in another character set",
         "/cd/fallback",
         named("attachment; filename*=ISO-8859-1''caf%E9.txt; filename=\"cafe.txt\""),
         {},
         "cafe.txt",
         10,
         octets,
         true},
        {"filename* not UTF-8 once decoded",
         "/cd/fallback",
         named("attachment; filename*=UTF-8''%FF.txt; filename=ok.txt"),
         {},
         "ok.txt",
         10,
         octets,
         true},
        {"filename* without its second quote",
         "/cd/fallback",
         named("attachment; filename*=UTF-8'x.txt"),
         {},
         "fallback",
         10,
         octets,
         true},
        {"names without letter case, US-ASCII",
         "/cd/fallback",
         named("inline; FILENAME*=us-ascii'en'report%202024.pdf"),
         {},
         "report 2024.pdf",
         10,
         octets,
         true},
        {"a quoted ;",
         "/cd/fallback",
         named("attachment; filename=\"a;b.zip\"; size=10"),
         {},
         "a;b.zip",
         10,
         octets,
         true},
        {"backslash escapes",
         "/cd/fallback",
         named(R"(attachment; filename="say \"hi\"\;.txt")"),
         {},
         "say _hi_;.txt",
         10,
         octets,
         true},
        {"a path in the name",
         "/cd/fallback",
         named("attachment; filename=\"../../etc/passwd\""),
         {},
         "passwd",
         10,
         octets,
         true},
        {"a blank name", "/cd/fallback", named("attachment; filename=\"   \""), {}, "fallback", 10, octets, true},
        {"the type alone", "/cd/fallback", named("attachment"), {}, "fallback", 10, octets, true},
        {"a raw UTF-8 name",
         "/cd/fallback",
         named("attachment; filename=\"\xE6\xBC\xA2\xE5\xAD\x97.txt\""),
         {},
         "\xE6\xBC\xA2\xE5\xAD\x97.txt",
         10,
         octets,
         true},
        {"a raw UTF-8 name unquoted",
         "/cd/fallback",
         named("attachment; filename=r\xC3\xA9sum\xC3\xA9.pdf"),
         {},
         "r\xC3\xA9sum\xC3\xA9.pdf",
         10,
         octets,
         true},
        {"filename* before a raw UTF-8 name",
         "/cd/fallback",
         named("attachment; filename=\"\xE6\xBC\xA2.txt\"; filename*=UTF-8''%E5%AD%97.txt"),
         {},
         "\xE5\xAD\x97.txt",
         10,
         octets,
         true},
        {"raw bytes that are not UTF-8",
         "/cd/fallback",
         named("attachment; filename=\"r\xE9sum\xE9.pdf\""),
         {},
         "fallback",
         10,
         octets,
         true},
        // The extension of the content type.
        {"a name with an extension keeps it",
         "/ct/get.php",
         typed("application/zip"),
         {},
         "get.php",
         10,
         "application/zip",
         true},
        {"no name, a type with parameters",
         "/",
         typed("application/x-gzip; charset=binary"),
         {},
         "download.gz",
         10,
         "application/x-gzip; charset=binary",
         true},
        {"a type not in the table",
         "/ct/blob",
         typed("application/x-unknown"),
         {},
         "blob",
         10,
         "application/x-unknown",
         true},
        {"a dot and digits are no extension",
         "/ct/video.1080",
         typed("Video/MP4;codecs=avc1"),
         {},
         "video.1080.mp4",
         10,
         "Video/MP4;codecs=avc1",
         true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share paths such as /cd/fallback, so without this a GET recorded for one row would
        // count against the next.
        server_.reset_records();
        script(c);
        auto const probed = probe(server_.url(c.path));
        ASSERT_TRUE(probed) << types::to_string(probed.error());
        auto expected = ProbeResult{};
        expected.url = server_.url(c.path);
        expected.final_url = server_.url(c.path);
        expected.filename = c.filename;
        expected.size = c.size;
        expected.content_type = c.content_type;
        expected.resumable = c.resumable;
        expected.requires_auth = c.requires_auth;
        EXPECT_EQ(*probed, expected);
        EXPECT_EQ(gets_of(c.path), c.get ? 1U : 0U);
    }
}

TEST_F(LinkProbeNet, AnErrorStatusFailsTheProbeWithThatStatus)
{
    struct Refusal
    {
        std::string_view what;
        Resource head;
        Resource get;
        types::CoreError::Server error;
    };
    // After a 405 to the HEAD it is the GET's 410 that is reported. In the last row the GET is
    // redirected to the very path it asked for and so never completes, which leaves the HEAD's 503
    // to stand.
    auto const cases = std::vector<Refusal>{
        {"404 with a length and a type to both",
         std::move(Resource::status(404).content_type("text/html")),
         std::move(Resource::status(404).content_type("text/html")),
         {404, "Not Found"}},
        {"HEAD not allowed, the GET's status decides", Resource::status(405), Resource::status(410), {410, "Gone"}},
        {"a GET that cannot be completed keeps the HEAD's status",
         Resource::status(503),
         Resource::redirect("/e"),
         {503, "Service Unavailable"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        script({c.what, "/e", c.head, c.get, ""});
        auto const probed = probe(server_.url("/e"));
        ASSERT_FALSE(probed);
        // The pointer taken next points into this copy, which therefore has to outlive the checks.
        auto const error = probed.error();
        auto const* server = error.get_if<types::CoreError::Server>();
        ASSERT_NE(server, nullptr) << types::to_string(error);
        EXPECT_EQ(*server, c.error);
    }
    // Relies on the loop's last script, the one with the 503, still answering for /e.
    EXPECT_EQ(types::to_string(probe(server_.url("/e")).error()), "Server error: 503 - Service Unavailable");
}

TEST_F(LinkProbeNet, ARedirectedLinkIsNamedByItselfAndItsGetGoesToTheTarget)
{
    server_.serve("/old/name", Resource::redirect("/new/target.iso"));
    script({"target", "/new/target.iso", head_without_length("application/x-iso9660-image"), partial("bytes 0-0/9000"),
            ""});

    auto const probed = probe(server_.url("/old/./name"));

    ASSERT_TRUE(probed) << types::to_string(probed.error());
    EXPECT_EQ(probed->url, server_.url("/old/name"));
    EXPECT_EQ(probed->final_url, server_.url("/new/target.iso"));
    // The stem is the link's own name and not the target's; .iso is the extension added to it.
    EXPECT_EQ(probed->filename, "name.iso");
    EXPECT_EQ(probed->size, 9000U);
    EXPECT_TRUE(probed->resumable);
    // The GET starts at the final URL the HEAD arrived at, so the redirect is not followed a
    // second time.
    EXPECT_EQ(gets_of("/old/name"), 0U);
    EXPECT_EQ(gets_of("/new/target.iso"), 1U);
    // The range covers the first byte alone. The size of 9000 comes from the total in the answer's
    // Content-Range, not from the body.
    EXPECT_EQ(server_.last_request("/new/target.iso")->header("Range"), "bytes=0-0");
}

TEST_F(LinkProbeNet, OnlyAHeadThatCannotBeSentFailsTheProbe)
{
    // Starting a server and ending it again yields a URL with nothing listening behind it. The URL
    // must be taken before the reset.
    auto closed_port = std::optional<HttpTestServer>{std::in_place};
    auto const unreachable = closed_port->url("/file.bin");
    closed_port.reset();
    auto const failed = probe(unreachable);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<types::CoreError::Network>()) << types::to_string(failed.error());

    // A GET that cannot be completed (here: redirected in a loop) only leaves the size unknown.
    script({"get fails", "/doc", head_without_length("application/pdf"), Resource::redirect("/doc"), ""});
    auto const probed = probe(server_.url("/doc"));
    ASSERT_TRUE(probed) << types::to_string(probed.error());
    // Name and type still come from the HEAD: doc gets .pdf from application/pdf.
    EXPECT_EQ(probed->filename, "doc.pdf");
    EXPECT_EQ(probed->size, std::nullopt);
    EXPECT_EQ(probed->content_type, "application/pdf");
    EXPECT_EQ(lines_containing("Partial GET failed (continuing without size): "), 1U);
}

} // namespace

} // namespace corvantile::test
