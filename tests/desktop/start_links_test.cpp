/*
 * Checks how start arguments are sorted and what the window and the log then see of them. The
 * first test compares the sorted lists alone; the second hands them on to apply_start_links and
 * compares the window host's record and the log lines. Both walk a table, so a new case is a new
 * row.
 */
#include "apps/desktop/program/operations/start_links.hpp"

#include "tests/desktop/fake_window_host.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using desktop::host::StartLinks;
using Texts = std::vector<std::string>;

// The expected links are filled by position: deep links, then plain web links, then ignored
// arguments.
struct StartCase
{
    std::string name;
    Texts arguments;
    StartLinks links;
};

TEST(StartLinks, EachArgumentFindsItsPlace)
{
    auto const deep = std::string{"corvantile-downloader://add-download?url=https%3A%2F%2Fa.example%2Ff"};
    // Options with a leading dash land in none of the three lists, while other unusable arguments
    // are kept in the third so that they can be logged. The scheme is matched by case, so HTTPS in
    // capitals counts as ignored. A deep link is kept as given, still percent-encoded.
    auto const cases = std::vector<StartCase>{
        {"nothing", {}, {}},
        {"one deep link", {deep}, {{deep}, {}, {}}},
        {"one plain link", {"https://a.example/f.zip"}, {{}, {"https://a.example/f.zip"}, {}}},
        {"several plain links in order",
         {"https://a.example/1", "http://b.example/2"},
         {{}, {"https://a.example/1", "http://b.example/2"}, {}}},
        {"options are skipped", {"--automation", "-v", "https://a.example/1"}, {{}, {"https://a.example/1"}, {}}},
        {"other arguments are ignored",
         {"ftp://a.example/f", "/home/user/file", "file:///x", "HTTPS://a.example"},
         {{}, {}, {"ftp://a.example/f", "/home/user/file", "file:///x", "HTTPS://a.example"}}},
        {"a mix", {deep, "https://a.example/1", "readme"}, {{deep}, {"https://a.example/1"}, {"readme"}}},
    };
    for (auto const& [name, arguments, links] : cases) {
        EXPECT_EQ(desktop::host::start_links(arguments), links) << name;
    }
}

struct ApplyCase
{
    std::string name;
    Texts arguments;
    Texts log;    // window requests and events, in order
    Texts logged; // the log's lines, without their time stamps
};

TEST(StartLinks, TheLinksReachTheWindowAndThePage)
{
    // An argument of any length is logged as its start and its length, never whole.
    auto const long_argument = std::string(100000, 'a');
    // An excerpt is the first 200 bytes, an ellipsis and the full length, here 100000; the 6 bytes
    // of readme fit whole, and --automation leaves no line at all. The deep link's %3A and %2F
    // reach the page decoded as a colon and slashes. One link takes the focus and is sent as a
    // text; two ask for attention instead and are sent as an array.
    auto const cases = std::vector<ApplyCase>{
        {"nothing",
         {"--automation", "readme"},
         {},
         {" INFO corvantile_downloader::host: Ignoring start argument readme (6 bytes): neither a web link nor a "
          "corvantile-downloader link\n"}},
        {"a long ignored argument is logged as an excerpt",
         {long_argument},
         {},
         {" INFO corvantile_downloader::host: Ignoring start argument " + std::string(200, 'a') +
          "… (100000 bytes): neither a web link nor a corvantile-downloader link\n"}},
        {"one deep link opens the dialog with its address",
         {"corvantile-downloader://add-download?url=https%3A%2F%2Fa.example%2Ff"},
         {"show main", "unminimize main", "focus main", R"(emit show-new-download-dialog "https://a.example/f")"},
         {}},
        {"one plain link opens the dialog with it",
         {"https://a.example/f.zip"},
         {"show main", "unminimize main", "focus main", R"(emit show-new-download-dialog "https://a.example/f.zip")"},
         {}},
        {"several plain links ask for the batch dialog",
         {"https://a.example/1", "https://a.example/2"},
         {"show main", "unminimize main", "attention main",
          R"(emit show-batch-download-dialog ["https://a.example/1","https://a.example/2"])"},
         {}},
    };
    for (auto const& [name, arguments, log, logged] : cases) {
        // Capture and window host are made anew for each row, so nothing from an earlier row can
        // satisfy a later one. The scope is declared after the capture and therefore ends before
        // it.
        auto capture = LogCapture{"info"};
        auto const scope = log::ScopedDefault{capture.pipeline()};
        auto app = WindowHost{};
        desktop::host::apply_start_links(app, desktop::host::start_links(arguments));
        // Empty expectations count too: ignored arguments must cause no window request, and usable
        // links must leave no log line.
        EXPECT_EQ(app.log(), log) << name;
        EXPECT_EQ(capture.lines_without_time(), logged) << name;
    }
}

} // namespace
} // namespace corvantile::test
