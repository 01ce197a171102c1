/*
 * Checks the pipeline that is installed for the whole process. Installation happens only inside
 * death-test children, which report through standard error and their exit code, so the parent
 * process stays without a pipeline. The last test depends on that.
 */
#include "core/log/install.hpp"
#include "core/log/log.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace corvantile::test {
namespace {

auto constexpr Target = std::string_view{"corvantile_downloader_lib::run"};

// Console lines and forwarded payloads go to standard error, where the death-test matcher reads them.
std::unique_ptr<log::Pipeline> stderr_pipeline()
{
    return std::make_unique<log::Pipeline>(log::parse_log_filter("info"), false, [](std::string_view line) {
        // The view need not end in a null character, so its length is passed as the precision.
        std::fprintf(stderr, "console: %.*s", static_cast<int>(line.size()), line.data());
    });
}

class LogInstallDeathTest : public ::testing::Test
{
protected:
    // In this style the child runs the test binary afresh up to the death test, so it does not
    // inherit the parent's threads or state.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LogInstallDeathTest, SecondInstallationIsFatal)
{
    EXPECT_DEATH(
        {
            log::install(stderr_pipeline());
            log::install(stderr_pipeline());
        },
        "failed to set global default subscriber");
}

TEST_F(LogInstallDeathTest, InstalledPipelineReceivesLogCallsAndForwardsOnceTheSinkIsPlugged)
{
    // The pattern is anchored at both ends, so extra output fails the test. The first record has a
    // console line but no forwarded one, the second is printed before it is forwarded, and the
    // debug record leaves no trace. The exit code carries the result of plugging the sink.
    EXPECT_EXIT(
        {
            log::install(stderr_pipeline());
            CV_LOG_INFO(Target, "before the handle");
            auto const plugged = log::set_forward_sink([](std::string_view event, nlohmann::json const& payload) {
                std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(event.size()), event.data(),
                             payload["message"].get<std::string>().c_str());
                return true;
            });
            CV_LOG_INFO(Target, "after the handle");
            CV_LOG_DEBUG(Target, "filtered");
            std::exit(plugged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^console: [^\n]* INFO corvantile_downloader_lib::run: before the handle\n"
        "console: [^\n]* INFO corvantile_downloader_lib::run: after the handle\n"
        "backend-log: after the handle\n$");
}

TEST(LogInstall, SinkNeedsAnInstalledPipeline)
{
    EXPECT_FALSE(log::set_forward_sink([](std::string_view, nlohmann::json const&) { return true; }));
}

} // namespace
} // namespace corvantile::test
