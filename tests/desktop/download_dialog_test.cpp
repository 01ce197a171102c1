/*
 * Checks that opening the download dialog brings one window forward and then emits an event that
 * carries the address as JSON, or null without one. The window host keeps a log of the requests it
 * carried out, in order, and can be told to refuse one of them. Comparing the whole log therefore
 * checks the choice of window, the order of the steps and where a failure stops them.
 */
#include "apps/desktop/download_dialog.hpp"

#include "tests/desktop/fake_host.hpp"
#include "tests/desktop/fake_window_host.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using Log = std::vector<std::string>;

TEST(DownloadDialog, BringsTheWindowForwardThenEmits)
{
    auto host = WindowHost{};
    ASSERT_TRUE(desktop::open_download_dialog(host, std::string{"https://files.example.com/\"a\".iso"}));
    ASSERT_TRUE(desktop::open_download_dialog(host, std::nullopt));
    // The quotes in the address are escaped in the event, since the payload is a JSON string and
    // not the bare text.
    EXPECT_EQ(host.log(), (Log{
                              "show main",
                              "unminimize main",
                              "focus main",
                              R"(emit show-new-download-dialog "https://files.example.com/\"a\".iso")",
                              "show main",
                              "unminimize main",
                              "focus main",
                              "emit show-new-download-dialog null",
                          }));
}

TEST(DownloadDialog, PrefersMainElseTheFirstWindow)
{
    // Here "main" comes second and is still chosen. Once it is gone, the first window, "settings",
    // takes its place. The log is kept across both calls.
    auto host = WindowHost{{"settings", "main"}};
    ASSERT_TRUE(desktop::open_download_dialog(host, std::nullopt));
    host.set_windows({"settings", "other"});
    ASSERT_TRUE(desktop::open_download_dialog(host, std::nullopt));
    EXPECT_EQ(host.log(),
              (Log{"show main", "unminimize main", "focus main", "emit show-new-download-dialog null", "show settings",
                   "unminimize settings", "focus settings", "emit show-new-download-dialog null"}));
}

TEST(DownloadDialog, WithoutWindowsNothingIsEmitted)
{
    auto windowless = WindowHost{{}};
    auto const failed = desktop::open_download_dialog(windowless, std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "No windows available");
    EXPECT_EQ(windowless.log(), Log{});

    // A host that has no windows at all, such as a headless one.
    auto headless = FakeHost{};
    auto const refused = desktop::open_download_dialog(headless, std::string{"https://x/y"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "No windows available");
    EXPECT_EQ(headless.event_count(), 0U);
}

// The request the host refuses, and the log expected up to that point.
struct FailingStep
{
    std::string request;
    Log done_before;
};

TEST(DownloadDialog, FailingStepStopsBeforeTheEvent)
{
    auto const steps = std::vector<FailingStep>{
        {"show", {}},
        {"unminimize", {"show main"}},
        {"focus", {"show main", "unminimize main"}},
        {"emit", {"show main", "unminimize main", "focus main"}},
    };
    for (auto const& [request, done_before] : steps) {
        SCOPED_TRACE(request);
        // A new host for each step, so that the log starts empty and only one refusal is in force.
        auto host = WindowHost{};
        host.fail(request, "window refused: " + request);
        auto const failed = desktop::open_download_dialog(host, std::string{"https://x/y"});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().text, "window refused: " + request);
        // The refused request is not in the log itself: when focus fails, "show main" and
        // "unminimize main" remain and no event follows.
        EXPECT_EQ(host.log(), done_before);
    }
}

} // namespace
} // namespace corvantile::test
