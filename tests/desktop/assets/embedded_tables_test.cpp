/*
 * Checks the asset tables built into the program, as opposed to a fixture: the interface and the
 * hostcheck page. Both go through the same two helpers, one for the table's structure and one for
 * the page that "/" answers with. File names and contents may change from build to build, so the
 * helpers test rules and not fixed values.
 */
#include "apps/desktop/program/assets/assets.hpp"
#include "apps/desktop/program/assets/mime_types.hpp"
#include "embedded/hostcheck_assets.hpp"
#include "embedded/ui_assets.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace corvantile::test {
namespace {

namespace assets = desktop::host::assets;

// What the program serves has to hold for whichever folder the build embedded.
void expect_servable(assets::AssetTable table)
{
    // A fatal check ends only this helper; the calling test goes on with its next statement.
    ASSERT_NE(assets::find_asset(table, "/index.html"), nullptr);
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto const& entry = table[i];
        SCOPED_TRACE(entry.path);
        if (i > 0) {
            EXPECT_LT(table[i - 1].path, entry.path); // sorted, no path twice
        }
        EXPECT_EQ(entry.mime_type, assets::mime_type_for(entry.path));
        // Decompresses each entry, so a damaged one is found here and not when it is first
        // requested.
        auto const body = assets::decompress(entry);
        ASSERT_TRUE(body) << body.error().message;
        EXPECT_EQ(body->size(), entry.size);
    }
}

// The policy forbids inline script: a page's every script element has to load a file.
void expect_no_inline_script(std::string const& page)
{
    // The class [^>] also matches line breaks, so a tag spread over several lines is found whole.
    static auto const script_tag = std::regex{"<script\\b[^>]*>", std::regex::icase};
    // The blank required before src keeps an attribute such as data-src from passing as a source.
    static auto const with_source = std::regex{"\\ssrc\\s*=", std::regex::icase};
    for (auto it = std::sregex_iterator{page.begin(), page.end(), script_tag}; it != std::sregex_iterator{}; ++it) {
        EXPECT_TRUE(std::regex_search(it->str(), with_source)) << it->str();
    }
}

TEST(EmbeddedTables, TheProductsInterfaceIsServable)
{
    expect_servable(assets::ui_assets());
    expect_no_inline_script(assets::load_asset(assets::ui_assets(), "/").value().body);
}

TEST(EmbeddedTables, TheHostcheckPageLoadsItsScriptFromTheTable)
{
    auto const table = assets::hostcheck_assets();
    expect_servable(table);
    auto const page = assets::load_asset(table, "/").value().body;
    expect_no_inline_script(page);
    // The page's reference and the table's path have to agree, or the script request would fall
    // back to the index page.
    EXPECT_NE(page.find("src=\"/hostcheck.js\""), std::string::npos);
    auto const script = assets::load_asset(table, "/hostcheck.js").value();
    EXPECT_EQ(script.path, "/hostcheck.js");
    EXPECT_EQ(script.mime_type, "text/javascript");
}

} // namespace
} // namespace corvantile::test
