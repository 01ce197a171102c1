/*
 * Checks how a request path finds its embedded file and what comes back with it: path, MIME type,
 * body and headers. The tests compare a table generated from the fixture folder with that folder
 * on disk, so the files themselves are the expected values. Later tests build one-entry tables by
 * hand to reach the failures: an entry that does not decompress, and a table without an index page
 * to fall back on. Most checks go through load_asset, which combines lookup and decompression;
 * find_asset is used where the entry itself matters.
 */
#include "apps/desktop/program/assets/assets.hpp"
#include "apps/desktop/program/assets/mime_types.hpp"
#include "embedded/fixture_assets.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::test {
namespace {

namespace assets = desktop::host::assets;
namespace fs = std::filesystem;

// A macro supplied by the build; the bodies read from this folder are what the embedded copies are
// compared with.
fs::path const FixtureFolder = CV_ASSETS_FIXTURE;

struct LookupCase
{
    // The path as requested, which may still carry a query or a fragment.
    std::string_view request;
    std::string_view served; // the fixture file that answers
};

// The fixture holds /index.html, /about.html, /docs/index.html and /assets/{app.js,style.css,logo.png}.
auto constexpr LookupCases = std::array<LookupCase, 15>{{
    {"/index.html", "/index.html"},
    {"/assets/app.js", "/assets/app.js"},
    {"/about.html", "/about.html"},
    {"/about", "/about.html"},            // + ".html"
    {"/docs", "/docs/index.html"},        // + "/index.html"
    {"/docs/", "/docs/index.html"},       // the folder with its slash
    {"/", "/index.html"},                 // the root
    {"", "/index.html"},                  // the root, as an empty path
    {"/downloads/active", "/index.html"}, // a route of the interface
    {"/missing.js", "/index.html"},
    {"/assets", "/index.html"}, // a folder without an index
    {"/assets/app.js?v=3", "/assets/app.js"},
    {"/about?tab=network#top", "/about.html"},
    {"/settings#network", "/index.html"},
    {"/?start=1", "/index.html"},
}};

// The answer's path shows which rule applied: "/about" is served by "/about.html", while
// "/missing.js" matches no file and gets the index page, in spite of its extension.
TEST(AssetLookup, EachRequestIsAnsweredByItsFileOrAFallbackInOrder)
{
    for (auto const& [request, served] : LookupCases) {
        SCOPED_TRACE(request);
        auto const asset = assets::load_asset(assets::fixture_assets(), request);
        ASSERT_TRUE(asset) << asset.error().message;
        EXPECT_EQ(asset->path, served);
        // The type has to follow the file served, not the request: "/about" has no extension, yet
        // its answer is an HTML page.
        EXPECT_EQ(asset->mime_type, assets::mime_type_for(served));
        // relative_path drops the leading slash. Joining a folder with an absolute path would
        // discard the folder and read from the root of the file system.
        EXPECT_EQ(asset->body, read_file(FixtureFolder / fs::path{served}.relative_path()));
    }
}

// Compares the two sets of paths first, so a file missing on either side shows up, then the
// contents one by one.
TEST(AssetLookup, EveryFixtureFileComesBackByteForByte)
{
    auto const table = assets::fixture_assets();
    auto on_disk = std::vector<std::string>{};
    for (auto const& entry : fs::recursive_directory_iterator{FixtureFolder}) {
        if (entry.is_regular_file()) {
            // Builds the form the table uses: relative to the folder, forward slashes, one leading
            // slash.
            on_disk.push_back("/" + entry.path().lexically_relative(FixtureFolder).generic_string());
        }
    }
    // Directory iteration has no defined order, whereas the table is expected in path order.
    std::ranges::sort(on_disk);
    auto embedded = std::vector<std::string>{};
    for (auto const& entry : table) {
        embedded.emplace_back(entry.path);
    }
    EXPECT_EQ(embedded, on_disk); // every file, in path order

    for (auto const& path : on_disk) {
        SCOPED_TRACE(path);
        auto const asset = assets::load_asset(table, path);
        ASSERT_TRUE(asset) << asset.error().message;
        EXPECT_EQ(asset->path, path);
        EXPECT_EQ(asset->body, read_file(FixtureFolder / fs::path{path}.relative_path()));
    }
    // The cases that break a careless copy: an empty file and bytes that are no text at all.
    EXPECT_TRUE(assets::load_asset(table, "/empty.txt")->body.empty());
    // A zero byte inside the body shows that the length is kept and the data is not cut as a C
    // string would be.
    EXPECT_NE(assets::load_asset(table, "/data/blob.bin")->body.find('\0'), std::string::npos);
}

// Only the last extension counts, in either letter case: "/LOGO.PNG" is a PNG image, but
// "/archive.js.map" is not a script. An extension without a type of its own, such as ".woff" next
// to ".woff2", gets the general binary type.
TEST(AssetLookup, MimeTypeFollowsTheExtension)
{
    struct MimeCase
    {
        std::string_view name;
        std::string_view mime_type;
    };
    auto constexpr Cases = std::array<MimeCase, 14>{{
        {"/index.html", "text/html"},
        {"/assets/index-1a2b.js", "text/javascript"},
        {"/assets/index-1a2b.css", "text/css"},
        {"/logo.png", "image/png"},
        {"/icons/app.svg", "image/svg+xml"},
        {"/fonts/inter.woff2", "font/woff2"},
        {"/manifest.json", "application/json"},
        {"/favicon.ico", "image/x-icon"},
        {"/robots.txt", "text/plain"},
        {"/LOGO.PNG", "image/png"},
        {"/fonts/inter.woff", "application/octet-stream"},
        {"/LICENSE", "application/octet-stream"},
        {"/v1.2/readme", "application/octet-stream"}, // the dot is the folder's
        {"/archive.js.map", "application/octet-stream"},
    }};
    for (auto const& [name, mime_type] : Cases) {
        EXPECT_EQ(assets::mime_type_for(name), mime_type) << name;
    }
}

TEST(AssetLookup, ResponsesCarryThePolicyAndTheContentType)
{
    // The value() call throws when the load fails, which ends the test before the headers are
    // compared.
    auto const asset = assets::load_asset(assets::fixture_assets(), "/assets/style.css").value();
    auto const headers = assets::response_headers(asset);
    auto const expected = assets::ResponseHeaders{{
        {"Content-Security-Policy", "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                                    "img-src 'self' data: blob:; frame-src 'none'; object-src 'none'; "
                                    "base-uri 'none'"},
        {"Content-Type", "text/css"},
    }};
    // Compares the headers as a whole, so a change to the policy text has to be made here as well.
    EXPECT_EQ(headers, expected);
}

// A copy of a good entry with one thing wrong.
struct DamageCase
{
    std::string_view name;
    std::vector<unsigned char> compressed;
    // The uncompressed size the entry claims, which the last two cases set off by one.
    std::size_t size;
};

TEST(AssetLookup, ADamagedEntryIsAnErrorNamingIt)
{
    auto const& good = *assets::find_asset(assets::fixture_assets(), "/assets/app.js");
    // A copy of the good stream, so that each case can own its bytes.
    auto const bytes = std::vector<unsigned char>(good.compressed.begin(), good.compressed.end());
    auto const half = std::vector<unsigned char>(bytes.begin(), bytes.begin() + std::ssize(bytes) / 2);
    // Three cases spoil the stream and two leave it intact with a wrong size, so decompression has
    // to check its result against the recorded size too.
    auto cases = std::vector<DamageCase>{
        {"not a stream", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, good.size},
        {"cut short", half, good.size},
        {"no bytes", {}, good.size},
        {"recorded size too large", bytes, good.size + 1},
        {"recorded size too small", bytes, good.size - 1},
    };
    // If the good entry failed as well, the errors below would prove nothing about the damage.
    ASSERT_TRUE(assets::decompress(good)) << "the good entry itself";
    for (auto const& damage : cases) {
        SCOPED_TRACE(damage.name);
        // The script's bytes are filed under "/index.html" so that the request "/" reaches them,
        // and the error has to name the entry, not the request.
        auto const damaged = assets::EmbeddedAsset{"/index.html", "text/html", damage.compressed, damage.size};
        auto const table = std::array{damaged};

        auto const asset = assets::load_asset(table, "/");
        ASSERT_FALSE(asset);
        EXPECT_EQ(asset.error().message, "The embedded file /index.html is damaged");
    }
}

TEST(AssetLookup, ATableWithoutIndexAnswersOnlyItsOwnFiles)
{
    auto const& script = *assets::find_asset(assets::fixture_assets(), "/assets/app.js");
    auto const table = std::array{script};

    // The result is a pointer into the table passed in, not a copy, so the table has to outlive
    // it.
    EXPECT_EQ(assets::find_asset(table, "/assets/app.js"), table.data());
    EXPECT_EQ(assets::find_asset(table, "/"), nullptr);
    // Neither the path nor the index fallback exists here. The message repeats the request in
    // full, query included.
    auto const missing = assets::load_asset(table, "/downloads?x=1");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No embedded file answers /downloads?x=1");
}

} // namespace
} // namespace corvantile::test
