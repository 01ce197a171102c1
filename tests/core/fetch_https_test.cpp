/*
 * Checks the core's HTTPS fetch against two local servers, one secure and one plain. The first
 * test follows the two ways to receive a body, as the answer or in a file; the second goes through
 * refusals and compares each error text in full. The plain server is there to be refused, and its
 * request count shows whether anything reached it.
 */
#include "tests/core/core_net_fixture.hpp"

#include <sys/stat.h>

namespace corvantile::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The core's client trusts the test CA, so the HTTPS server beside the plain one is reachable.
class FetchHttpsTest : public CoreNetFixture
{
protected:
    FetchHttpsTest()
        : CoreNetFixture(trust_test_ca)
    {}

    types::Result<std::string> fetch(core::HttpsFetch request) { return run(core().fetch_https(std::move(request))); }

    HttpTestServer secure_{HttpTestServer::Options{.https = true}};
};

TEST_F(FetchHttpsTest, AnswersTheBodyOrWritesItToAPrivateFile)
{
    secure_.serve("/update.json", Resource::bytes("{\"version\":\"1.1.0\"}"));
    // A redirect that stays on https is followed; the body at its end has 19 bytes, well within
    // the limit of 64.
    secure_.serve("/moved", Resource::redirect(secure_.url("/update.json")));
    EXPECT_EQ(fetch({.url = secure_.url("/moved"), .max_bytes = 64}).value(), "{\"version\":\"1.1.0\"}");

    auto const body = std::string(200 * 1024, 'p');
    // Chunked, so no length is announced and the limit has to be applied to the bytes as they
    // arrive.
    secure_.serve("/package.tar.gz", Resource::bytes(body).chunked());
    auto const file = sandbox_ / "package.part";
    write_file(file, "an older, longer attempt that must not survive in the new file");
    // The older file is readable by others, so the 0600 expected below must be set even when the
    // file already exists.
    fs::permissions(file, fs::perms{0644});
    // The limit equals the size of the body exactly, which must still be allowed.
    auto const fetched = fetch({.url = secure_.url("/package.tar.gz"), .max_bytes = body.size(), .file = file});
    ASSERT_TRUE(fetched) << types::to_string(fetched.error());
    // With a file given, the body goes there and the answer stays empty.
    EXPECT_EQ(*fetched, "");
    EXPECT_EQ(read_file(file), body);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms{0600});
}

// Each refusal names its cause; anything but https is refused before a request reaches it.
TEST_F(FetchHttpsTest, RefusesWithTheCause)
{
    server_.serve("/plain", Resource::bytes("plain"));
    secure_.serve("/to-plain", Resource::redirect(server_.url("/plain"), 301));
    // One byte over the limit of 64. This resource announces its length and the next one does not,
    // so the two cover both places where the limit is applied.
    secure_.serve("/announced", Resource::bytes(std::string(65, 'a')));
    secure_.serve("/unannounced", std::move(Resource::bytes(std::string(65, 'a')).chunked()));
    secure_.serve("/missing", Resource::status(404));
    // Sends 10 of its 64 bytes and then stops, so the fetch can end only through its time limit.
    secure_.serve("/stalls", std::move(Resource::bytes(std::string(64, 's')).stall_after(10)));
    struct Case
    {
        std::string_view what;
        std::string url;
        std::string error;
        // Left empty by the cases that do not test the time limit.
        std::optional<std::chrono::milliseconds> time_limit{};
    };
    auto const cases = std::vector<Case>{
        {"http URL", server_.url("/plain"),
         "Network error: Refused to send a request without https: " + server_.url("/plain")},
        {"redirect to http", secure_.url("/to-plain"),
         "Network error: Redirect refused: " + server_.url("/plain") + " is not https"},
        {"announced too large", secure_.url("/announced"),
         "Network error: The file is larger than its limit of 64 bytes"},
        {"received too large", secure_.url("/unannounced"),
         "Network error: The file is larger than its limit of 64 bytes"},
        {"not found", secure_.url("/missing"), "Server error: 404 - Failed to fetch " + secure_.url("/missing")},
        {"time limit", secure_.url("/stalls"), "Timeout", 300ms},
    };
    for (auto const& c : cases) {
        auto const started = std::chrono::steady_clock::now();
        auto const fetched = fetch({.url = c.url, .max_bytes = 64, .time_limit = c.time_limit});
        ASSERT_FALSE(fetched) << c.what;
        EXPECT_EQ(types::to_string(fetched.error()), c.error) << c.what;
        // Bounds every refusal, including the stalled one, whose own limit is 300 ms.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.what;
    }
    // The direct URL and the redirect both aim at this path, so one count covers both cases.
    EXPECT_EQ(server_.request_count("/plain"), 0U);
}

} // namespace
} // namespace corvantile::test
