/*
 * Runs host operations by name with JSON arguments and checks both the reply and what reached the
 * host services. run() builds a table, passes it the fixture's context and captures the answer.
 * FakeServices writes each request as a line in `calls` and answers dialogs from `picked`, while
 * file operations use the real file system under the scope files_. File work runs at once by
 * default, so the reply is there when run() returns; the last test puts a queue in its place.
 */
#include "apps/desktop/program/operations/operation_table.hpp"

#include "tests/support/sandbox.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using desktop::host::CommandReply;
using desktop::host::failure_reply;
using desktop::host::MenuDirection;
using desktop::host::success_reply;
using desktop::host::WindowRequest;

// Records each request with its typed arguments; the dialogs answer with `picked`.
class FakeServices final : public desktop::host::HostServices
{
public:
    // Grows across runs in the order the requests arrive, so a test that compares it row by row
    // has to clear it first.
    std::vector<std::string> calls;
    // Left empty, it stands for a dialog closed without a choice: the open operation then answers
    // [] and the save operation null.
    std::vector<fs::path> picked;

    // The request is written as its number, so the "window 0" to "window 3" rows depend on the
    // order of the enumerators.
    desktop::host::ServiceResult request_window(WindowRequest request) override
    {
        return record(fmt::format("window {}", static_cast<int>(request)));
    }
    desktop::host::ServiceResult hide_window() override { return record("hide"); }
    desktop::host::ServiceResult intercept_close() override { return record("intercept close"); }
    desktop::host::ServiceResult set_badge(std::optional<std::uint32_t> count) override
    {
        return record(fmt::format("badge {}", count ? std::to_string(*count) : "none"));
    }
    // The reply is called before this returns, which run() relies on to have its answer. A missing
    // title or path is written as "-", so a titled folder pick gives "open Pick - true false".
    void choose_to_open(desktop::host::OpenDialogOptions options, desktop::host::PickedPathsFn reply) override
    {
        record(fmt::format("open {} {} {} {}", options.title.value_or("-"), options.default_path.value_or("-"),
                           options.directory, options.multiple));
        reply(picked);
    }
    void choose_to_save(desktop::host::SaveDialogOptions options, desktop::host::PickedPathsFn reply) override
    {
        record(fmt::format("save {} {}", options.title.value_or("-"), options.default_path.value_or("-")));
        reply(picked);
    }
    desktop::host::ServiceResult send_notification(std::string title, std::string body) override
    {
        return record(fmt::format("notify {}|{}", title, body));
    }
    desktop::host::ServiceResult write_clipboard(std::string text) override { return record("clipboard " + text); }
    desktop::host::ServiceResult open_with_system(std::string target) override { return record("open " + target); }
    // Knows one id only, so that both answers can be tested.
    bool tray_exists(std::string const& id) override
    {
        record("tray exists " + id);
        return id == "corvantile-tray";
    }
    // A missing direction is written like left to right, that is, as nothing. The rows here
    // therefore show a difference only for rtl.
    desktop::host::ServiceResult create_tray(desktop::host::TrayIconSpec tray) override
    {
        return record(fmt::format("tray {} {} {} {}{}", tray.id, tray.icon_png_base64, tray.tooltip,
                                  describe(tray.menu), rtl(tray.direction.value_or(MenuDirection::LeftToRight))));
    }
    desktop::host::ServiceResult
    set_tray_menu(std::string const& id, std::vector<desktop::host::MenuEntry> menu, MenuDirection direction) override
    {
        return record(fmt::format("tray menu {} {}{}", id, describe(menu), rtl(direction)));
    }
    // The space is part of the result, so a left-to-right menu leaves no trailing blank in the
    // recorded line.
    static std::string_view rtl(MenuDirection direction)
    {
        return direction == MenuDirection::RightToLeft ? " rtl" : "";
    }
    desktop::host::ServiceResult set_app_menu(std::vector<desktop::host::MenuEntry> submenus) override
    {
        return record("app menu " + describe(submenus));
    }
    void exit_process(int code) override { record(fmt::format("exit {}", code)); }
    desktop::host::ServiceResult restart_process() override { return record("restart"); }
    desktop::host::ServiceResult toggle_devtools() override { return record("devtools"); }

private:
    // "[id,-,(text:id)]": items by id, separators as "-", submenus with their text and entries.
    static std::string describe(std::vector<desktop::host::MenuEntry> const& menu)
    {
        auto parts = std::vector<std::string>{};
        for (auto const& entry : menu) {
            using enum desktop::host::MenuEntryKind;
            // Any kind other than the three named is written as a submenu, and the recursive call
            // nests the brackets: Edit holding the copy role becomes (Edit:[copy]).
            parts.push_back(entry.kind == Item        ? entry.id
                            : entry.kind == Separator ? std::string{"-"}
                            : entry.kind == Standard  ? std::string{desktop::host::role_name(entry.role)}
                                                      : fmt::format("({}:{})", entry.text, describe(entry.items)));
        }
        return fmt::format("[{}]", fmt::join(parts, ","));
    }

    // The empty result counts as success, so each operation that reaches a service through here
    // can answer normally.
    desktop::host::ServiceResult record(std::string call)
    {
        calls.push_back(std::move(call));
        return {};
    }
};

class HostOperationsTest : public ::testing::Test
{
protected:
    HostOperationsTest() { fs::create_directories(home_); }

    // Runs one operation and returns its answer. The table is new on each call, so whatever
    // carries over between runs, such as picked paths, lives in the fixture's members. Developer
    // tools are on by default to make their operation available.
    CommandReply
    run(std::string_view name, std::string const& args, desktop::host::HostFeatures features = {.devtools = true})
    {
        auto reply = std::optional<CommandReply>{};
        // The callback writes to a local variable, so the operation has to answer before this call
        // returns.
        desktop::host::host_operation_table(features).run(context_, name, args,
                                                          [&](CommandReply answer) { reply = std::move(answer); });
        EXPECT_TRUE(reply.has_value()) << name << " did not answer";
        return reply.value_or(failure_reply("no answer"));
    }

    // The order of these members matters: each one below is built from those above it. The scope
    // is made while home/ does not exist yet, since the constructor body creates that folder only
    // after the members are initialised.
    Sandbox sandbox_;
    fs::path home_ = sandbox_ / "home";
    FakeServices services_;
    desktop::host::FileScope files_{{home_}};
    // Runs file work on the spot, in the caller's thread, which makes file operations answer
    // before run() returns.
    desktop::host::OperationContext context_{services_, files_, [](std::function<void()> work) { work(); },
                                             home_.string()};
};

// `calls` lists what the services must have recorded, and is empty for operations that answer by
// themselves. `answer` is the JSON text of a successful reply.
struct OperationCase
{
    std::string name;
    std::string args;
    std::vector<std::string> calls;
    std::string answer;
};

// Each row follows one operation from JSON to the recorded call. For example {"count":7} arrives
// as the number 7 and is recorded as "badge 7", while a null count arrives as no value and gives
// "badge none". A notification without a body is sent with an empty one.
TEST_F(HostOperationsTest, EveryOperationReachesItsHandlerWithTypedArguments)
{
    auto const cases = std::vector<OperationCase>{
        {"host:window.show", "{}", {"window 0"}, "null"},
        {"host:window.unminimize", "{}", {"window 1"}, "null"},
        {"host:window.set_focus", "{}", {"window 2"}, "null"},
        {"host:window.request_attention", "{}", {"window 3"}, "null"},
        {"host:window.hide", "{}", {"hide"}, "null"},
        {"host:window.intercept_close", "{}", {"intercept close"}, "null"},
        {"host:window.set_badge", R"({"count":7})", {"badge 7"}, "null"},
        {"host:window.set_badge", R"({"count":null})", {"badge none"}, "null"},
        {"host:dialog.open", R"({"title":"Pick","directory":true,"multiple":false})", {"open Pick - true false"}, "[]"},
        {"host:dialog.save", R"({"default_path":"/tmp/a.json"})", {"save - /tmp/a.json"}, "null"},
        {"host:opener.open", R"({"target":"https://example.com/x"})", {"open https://example.com/x"}, "null"},
        {"host:notification.permission", "{}", {}, R"("granted")"},
        {"host:notification.send", R"({"title":"Done","body":"a.zip"})", {"notify Done|a.zip"}, "null"},
        {"host:notification.send", R"({"title":"Done"})", {"notify Done|"}, "null"},
        {"host:clipboard.write_text", R"({"text":"copied"})", {"clipboard copied"}, "null"},
        {"host:app.version", "{}", {}, R"("1.0.0")"},
        {"host:path.home", "{}", {}, nlohmann::json(home_.string()).dump()},
        {"host:process.exit", R"({"code":3})", {"exit 3"}, "null"},
        {"host:process.restart", "{}", {"restart"}, "null"},
        {"host:tray.exists", R"({"id":"corvantile-tray"})", {"tray exists corvantile-tray"}, "true"},
        {"host:tray.exists", R"({"id":"other"})", {"tray exists other"}, "false"},
        {"host:tray.create",
         R"({"id":"corvantile-tray","icon_png":"iVBORw0K","tooltip":"Tip","menu":[{"kind":"item","id":"quit","text":"Quit","accelerator":"CmdOrCtrl+Q","enabled":true}]})",
         {"tray corvantile-tray iVBORw0K Tip [quit]"},
         "null"},
        {"host:tray.create",
         R"({"id":"corvantile-tray","icon_png":"iVBORw0K","tooltip":"Tip","menu":[],"direction":"rtl"})",
         {"tray corvantile-tray iVBORw0K Tip [] rtl"},
         "null"},
        {"host:tray.set_menu",
         R"({"id":"corvantile-tray","menu":[{"kind":"separator"},{"kind":"standard","role":"quit"}]})",
         {"tray menu corvantile-tray [-,quit]"},
         "null"},
        {"host:tray.set_menu",
         R"({"id":"corvantile-tray","menu":[],"direction":"rtl"})",
         {"tray menu corvantile-tray [] rtl"},
         "null"},
        {"host:tray.set_menu",
         R"({"id":"corvantile-tray","menu":[],"direction":"ltr"})",
         {"tray menu corvantile-tray []"},
         "null"},
        {"host:menu.set_app_menu",
         R"({"submenus":[{"text":"Edit","items":[{"kind":"standard","role":"copy"}]},{"text":"Help","items":[]}]})",
         {"app menu [(Edit:[copy]),(Help:[])]"},
         "null"},
        {"host:webview.toggle_devtools", "{}", {"devtools"}, "null"},
    };
    for (auto const& [name, args, calls, answer] : cases) {
        // The services object is shared by all rows, so the calls of the row before must go first.
        services_.calls.clear();
        EXPECT_EQ(run(name, args), success_reply(answer)) << name << " " << args;
        EXPECT_EQ(services_.calls, calls) << name << " " << args;
    }
}

// Feeds each operation arguments that are missing, of the wrong type or out of range. The
// arguments are checked before anything is done, so no request may be recorded.
TEST_F(HostOperationsTest, BadArgumentsNameTheOperationAndReachNoHandler)
{
    // Several rows differ in one detail from a form accepted elsewhere: "RTL" against "rtl", the
    // handle 1 against "1", exit code 256 against 3. The longest row nests submenus nine deep,
    // with text and items at each level, so it tests depth and not a missing field.
    auto const cases = std::vector<std::pair<std::string, std::string>>{
        {"host:window.set_badge", R"({"count":-1})"},
        {"host:window.set_badge", R"({"count":"3"})"},
        {"host:dialog.open", R"({"directory":"yes","multiple":false})"},
        {"host:dialog.open", R"({"multiple":false})"},
        {"host:fs.read_text", "{}"},
        {"host:fs.write_text", R"({"path":"/x"})"},
        {"host:opener.open", R"({"target":5})"},
        {"host:notification.send", R"({"body":"no title"})"},
        {"host:clipboard.write_text", "[]"},
        {"host:process.exit", R"({"code":256})"},
        {"host:process.exit", R"({"code":1.5})"},
        {"host:tray.exists", "{}"},
        {"host:tray.create", R"({"id":"t","icon_png":"iVBORw0K","tooltip":"Tip"})"},
        {"host:tray.create", R"({"id":"t","icon_png":"iVBORw0K","tooltip":"Tip","menu":[{"kind":"radio"}]})"},
        {"host:tray.set_menu", R"({"id":"t","menu":{}})"},
        {"host:tray.set_menu", R"({"id":"t","menu":[],"direction":"RTL"})"},
        {"host:menu.set_app_menu", R"({"submenus":[{"text":"Edit"}]})"},
        {"host:menu.set_app_menu", R"({"submenus":[{"text":"1","items":[{"kind":"submenu","text":"2","items":[)"
                                   R"({"kind":"submenu","text":"3","items":[{"kind":"submenu","text":"4","items":[)"
                                   R"({"kind":"submenu","text":"5","items":[{"kind":"submenu","text":"6","items":[)"
                                   R"({"kind":"submenu","text":"7","items":[{"kind":"submenu","text":"8","items":[)"
                                   R"({"kind":"submenu","text":"9","items":[]}]}]}]}]}]}]}]}]}]})"},
        {"host:updater.download", "{}"},
        {"host:updater.install", R"({"handle":1})"},
        {"host:updater.download_and_install", R"({"id":"1"})"},
    };
    for (auto const& [name, args] : cases) {
        auto const reply = run(name, args);
        EXPECT_FALSE(reply.ok) << name << " " << args;
        // Looks only for the part that names the command, as the rest of the message depends on
        // which argument was wrong.
        EXPECT_NE(reply.text.find(fmt::format("for command `{}`", name)), std::string::npos) << reply.text;
    }
    // One check after the loop is enough, because nothing clears the calls between rows.
    EXPECT_TRUE(services_.calls.empty());
}

// A program without update steps answers every updater operation as a build without update settings, at once.
TEST_F(HostOperationsTest, UpdaterOperationsWithoutAnUpdaterAreNotConfigured)
{
    // These arguments are well formed, so the failure can only come from the absent updater. The
    // malformed handles in the test above get an argument error instead, which shows that
    // arguments are checked first.
    auto const cases = std::vector<std::pair<std::string, std::string>>{
        {"host:updater.check", "{}"},
        {"host:updater.download", R"({"handle":"1"})"},
        {"host:updater.install", R"({"handle":"1"})"},
        {"host:updater.download_and_install", R"({"handle":"1"})"},
    };
    for (auto const& [name, args] : cases) {
        EXPECT_EQ(run(name, args), failure_reply("Updates are not configured in this build")) << name;
    }
    EXPECT_TRUE(services_.calls.empty());
}

// Names must match in full: a known prefix with another ending, a bare "host:window" and a name
// without "host:" are all refused, with the name repeated in the message.
TEST_F(HostOperationsTest, AnUnknownOperationIsNotAllowed)
{
    for (auto const* name : {"host:fs.remove", "host:window", "window.show", "get_settings", ""}) {
        EXPECT_EQ(run(name, "{}"), failure_reply(fmt::format("Host operation {} is not allowed", name)));
    }
    // With the feature off, the operation answers exactly like an unknown name, although the same
    // call succeeds with it on.
    EXPECT_EQ(run("host:webview.toggle_devtools", "{}", {.devtools = false}),
              failure_reply("Host operation host:webview.toggle_devtools is not allowed"));
    EXPECT_TRUE(services_.calls.empty());
}

// An https target reaches open_with_system in the table above; a file target is turned down
// earlier, so nothing is recorded. The reply must still name the target.
TEST_F(HostOperationsTest, TheOpenerRefusesFilesBeforeTheServicesSeeThem)
{
    auto const reply = run("host:opener.open", R"({"target":"file:///etc/passwd"})");
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.text.find("file:///etc/passwd"), std::string::npos) << reply.text;
    EXPECT_TRUE(services_.calls.empty());
}

// The text holds a non-ASCII letter, so the round trip also shows that it survives the JSON, the
// file and the JSON again.
TEST_F(HostOperationsTest, TextFilesRoundTripInsideTheScopeOnly)
{
    auto const inside = (home_ / "notes.txt").string();
    EXPECT_EQ(run("host:fs.write_text", nlohmann::json{{"path", inside}, {"contents", "héllo"}}.dump()),
              success_reply("null"));
    EXPECT_EQ(run("host:fs.read_text", nlohmann::json{{"path", inside}}.dump()), success_reply(R"("héllo")"));

    // The file would sit directly beside home/, in a folder that exists, so the refusal comes from
    // the scope and not from a missing folder.
    auto const outside = (sandbox_ / "outside.txt").string();
    EXPECT_EQ(run("host:fs.write_text", nlohmann::json{{"path", outside}, {"contents", "x"}}.dump()),
              failure_reply(fmt::format("Access to {} is not allowed", outside)));
    // The refusal has to come before the file is opened, or an empty file would be left behind.
    EXPECT_FALSE(fs::exists(outside));
}

// Sends the same write before and after a save dialog. Only the dialog's pick changes in between,
// so it must be what admits the path.
TEST_F(HostOperationsTest, APathPickedInADialogJoinsTheScope)
{
    auto const picked = sandbox_ / "elsewhere" / "export.json";
    // The folder is made first because a new file in a missing folder is refused in any case,
    // which would hide the reason for the first failure.
    fs::create_directories(picked.parent_path());
    auto const args = nlohmann::json{{"path", picked.string()}, {"contents", "{}"}}.dump();
    EXPECT_FALSE(run("host:fs.write_text", args).ok);

    // Has to be set before the dialog operation runs, since the fake answers from it at once.
    services_.picked = {picked};
    EXPECT_EQ(run("host:dialog.save", "{}"), success_reply(nlohmann::json(picked.string()).dump()));
    EXPECT_EQ(run("host:fs.write_text", args), success_reply("null"));

    // A picked folder admits what lies under it.
    services_.picked = {sandbox_ / "elsewhere"};
    // The open dialog answers with an array even for a single choice, while the save dialog above
    // answers with a plain string.
    EXPECT_EQ(run("host:dialog.open", R"({"directory":true,"multiple":false})"),
              success_reply(nlohmann::json::array({(sandbox_ / "elsewhere").string()}).dump()));
    EXPECT_TRUE(
        run("host:fs.read_text", nlohmann::json{{"path", (sandbox_ / "elsewhere" / "export.json").string()}}.dump())
            .ok);
}

// Shows that reading a file is handed to run_file_work and that the answer waits until that work
// has run.
TEST_F(HostOperationsTest, FileWorkRunsWhereTheProgramSendsIt)
{
    auto queued = std::vector<std::function<void()>>{};
    // Replaces the fixture's function that runs work at once, so the work stays in the queue until
    // the test calls it.
    context_.run_file_work = [&](std::function<void()> work) { queued.push_back(std::move(work)); };
    auto reply = std::optional<CommandReply>{};
    // Calls the table directly, because run() would report a failure when no answer has come by
    // the time it returns.
    desktop::host::host_operation_table({}).run(context_, "host:fs.read_text",
                                                nlohmann::json{{"path", (home_ / "none").string()}}.dump(),
                                                [&](CommandReply answer) { reply = std::move(answer); });
    EXPECT_FALSE(reply.has_value());
    // A fatal check, because front() on an empty vector is undefined.
    ASSERT_EQ(queued.size(), 1U);
    queued.front()();
    ASSERT_TRUE(reply.has_value());
    // The file "none" was never created, so the read fails; what counts is that the failure, too,
    // is delivered through the callback.
    EXPECT_FALSE(reply->ok);
}

} // namespace
} // namespace corvantile::test
