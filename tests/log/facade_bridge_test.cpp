/*
 * Feeds records from a foreign logging facade into a pipeline and checks both outputs, the console
 * line and the forwarded payload. The filter and the console use the record's own target, while
 * the payload is sent under the target "log" with the origin kept in "log." fields. The last test
 * uses the free entry points, which act on whichever pipeline is current.
 */
#include "core/log/facade_bridge.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using log::Level;

TEST(LogFacadeBridge, ForwardsUnderTargetLogWithOriginFields)
{
    auto capture = LogCapture{"info"};
    ASSERT_TRUE(capture.plug_sink());

    log::forward_facade_record(capture.pipeline(),
                               log::FacadeRecord{Level::Warn, "GLib-GIO", "settings backend missing", "gio::settings",
                                                 "gio/gsettings.c", 1234});

    ASSERT_EQ(capture.events().size(), 1U);
    // The payload's own module, file and line are null, because the origin's location travels in
    // the fields instead.
    EXPECT_EQ(capture.events()[0].payload.dump(),
              R"({"fields":{"log.file":"gio/gsettings.c","log.line":1234,"log.module_path":"gio::settings",)"
              R"("log.target":"GLib-GIO"},"file":null,"level":"warn","line":null,"message":"settings backend missing",)"
              R"("module":null,"target":"log"})");
    EXPECT_EQ(capture.lines_without_time(), std::vector<std::string>{" WARN GLib-GIO: settings backend missing\n"});
}

TEST(LogFacadeBridge, OmitsOriginFieldsTheRecordDoesNotCarry)
{
    auto capture = LogCapture{"info"};
    ASSERT_TRUE(capture.plug_sink());

    // The three empty values are the module path, file and line. Each one leaves out its key
    // rather than sending null.
    log::forward_facade_record(capture.pipeline(),
                               log::FacadeRecord{Level::Error, "GLib", "out of memory", {}, {}, {}});

    ASSERT_EQ(capture.events().size(), 1U);
    EXPECT_EQ(capture.events()[0].payload["fields"], (nlohmann::json{{"log.target", "GLib"}}));
}

TEST(LogFacadeBridge, FiltersUnderTheFacadeTarget)
{
    // If records were filtered under "log", the trace directive would admit all three. Under their
    // own targets, "GLib" matches GLib-GIO as a prefix and cuts off Info, and Gtk matches no
    // directive.
    auto capture = LogCapture{"GLib=warn,log=trace"};
    log::forward_facade_record(capture.pipeline(), log::FacadeRecord{Level::Info, "GLib-GIO", "info", {}, {}, {}});
    log::forward_facade_record(capture.pipeline(), log::FacadeRecord{Level::Warn, "GLib-GIO", "warn", {}, {}, {}});
    log::forward_facade_record(capture.pipeline(), log::FacadeRecord{Level::Error, "Gtk", "error", {}, {}, {}});

    EXPECT_EQ(capture.lines_without_time(), std::vector<std::string>{" WARN GLib-GIO: warn\n"});
}

TEST(LogFacadeBridge, LevelLimitAndEntryPointFollowTheCurrentPipeline)
{
    // With no current pipeline the limit is Off, and the call below has no effect.
    EXPECT_EQ(log::facade_level_limit(), log::LevelFilter::Off);
    log::log_facade_record(log::FacadeRecord{Level::Error, "GLib", "nowhere", {}, {}, {}});

    auto capture = LogCapture{"GLib=debug,warn"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    // The limit is the most verbose level of any directive, here Debug, although targets other
    // than GLib stop at Warn.
    EXPECT_EQ(log::facade_level_limit(), log::LevelFilter::Debug);
    log::log_facade_record(log::FacadeRecord{Level::Debug, "GLib", "somewhere", {}, {}, {}});

    EXPECT_EQ(capture.lines_without_time(), std::vector<std::string>{"DEBUG GLib: somewhere\n"});
}

} // namespace
} // namespace corvantile::test
