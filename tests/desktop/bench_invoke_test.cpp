/*
 * Exercises the bench program's invoke mode, which starts the core on a data folder, runs one
 * command and ends. The fixture calls it in-process with temporary files as output streams and
 * returns status and texts together. Because each call is a complete start and stop, the tests can
 * check that the folder is locked during use, released afterwards, and that saved data reaches the
 * next call. The last test covers the command line's own argument check.
 */
#include "bench/cv_bench_invoke.hpp"

#include "tests/desktop/shell_fixture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <string>

namespace corvantile::test {
namespace {

// What a program wrote to one of its streams.
class Captured
{
public:
    // The file has no lasting name and disappears when it is closed, so nothing needs cleaning up.
    Captured()
        : file_(std::tmpfile())
    {}
    // The destructor closes the stream; a copy would close it a second time.
    Captured(Captured const&) = delete;
    Captured& operator=(Captured const&) = delete;
    Captured(Captured&&) = delete;
    Captured& operator=(Captured&&) = delete;
    ~Captured() { std::fclose(file_); }

    [[nodiscard]] std::FILE* file() const { return file_; }

    [[nodiscard]] std::string text() const
    {
        std::fflush(file_);
        // Going from writing to reading on one stream requires a reposition, and this one also
        // makes the read start at the first byte.
        std::rewind(file_);
        auto text = std::string{};
        auto buffer = std::array<char, 512>{};
        // A count of 0 means the end of the file and ends the loop; a shorter last piece is
        // appended with its true length.
        while (auto const count = std::fread(buffer.data(), 1, buffer.size(), file_)) {
            text.append(buffer.data(), count);
        }
        return text;
    }

private:
    std::FILE* file_;
};

class BenchInvoke : public ShellFixture
{
protected:
    struct Outcome
    {
        int status = 0;
        std::string out;
        std::string err;
    };

    Outcome invoke(std::string command, std::string args_json = "{}")
    {
        auto out = Captured{};
        auto err = Captured{};
        // The fixture's data folder and secrets go into each request, so consecutive calls in one
        // test work on the same state.
        auto request = bench::InvokeRequest{data_dir, std::move(command), std::move(args_json), secrets};
        auto const status = bench::invoke_command(std::move(request), out.file(), err.file());
        return Outcome{status, out.text(), err.text()};
    }
};

TEST_F(BenchInvoke, RefusesADataFolderAnotherCoreHolds)
{
    // This core has to stay alive during the invoke below, because its hold on the folder is what
    // causes the refusal.
    auto holder = run(core::core_init(data_dir, context()));
    ASSERT_TRUE(holder) << types::to_string(holder.error());

    auto const outcome = invoke("get_downloads");

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("is in use by another Corvantile Downloader"), std::string::npos) << outcome.err;
    holder = {};
}

TEST_F(BenchInvoke, PrintsTheReplyAndLetsGoOfTheFolder)
{
    auto const settings = invoke("get_settings");
    EXPECT_EQ(settings.status, 0) << settings.err;
    EXPECT_NE(settings.out.find(R"("browser_integration_port":7899,)"), std::string::npos) << settings.out;

    auto const unknown = invoke("get_everything");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Command get_everything not found\n");

    // The arguments are a list instead of an object, so the required key id cannot be found.
    auto const bad_args = invoke("pause_download", "[]");
    EXPECT_EQ(bad_args.err,
              "invalid args `id` for command `pause_download`: command pause_download missing required key id\n");

    // Each run ended with its reply and released the folder.
    auto after = run(core::core_init(data_dir, context()));
    // Starting a core succeeds only if the earlier runs gave the folder up, the failed ones
    // included.
    EXPECT_TRUE(after) << types::to_string(after.error());
}

// Each invocation is a fresh start of the core on the folder, so what one saves the next one reads.
TEST_F(BenchInvoke, WhatOneRunSavesTheNextFinds)
{
    auto const login = R"({"credential":{"id":"0b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f","domain":"files.example.com",)"
                       R"("username":"ana","password":"secret","created_at":"2024-05-01T09:30:00Z"}})";
    EXPECT_EQ(invoke("add_credential", login).status, 0);
    auto const listed = invoke("get_credentials");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find(R"("domain":"files.example.com")"), std::string::npos) << listed.out;

    auto const exported = invoke("export_data");
    EXPECT_EQ(exported.status, 0) << exported.err;
    // Searching backwards from position 0 tests for a prefix. The reply is a JSON string that
    // itself holds JSON, so its line breaks and quotes appear escaped; in the raw literal "\n" is
    // two characters.
    EXPECT_EQ(exported.out.rfind(R"("{\n  \"downloads\": [],)", 0), 0U) << exported.out;
}

// A queue lives in its file: a later start finds it, and after its deletion no longer does.
TEST_F(BenchInvoke, AQueueCreatedInOneRunIsListedInTheNextUntilDeleted)
{
    auto const created = invoke("create_queue", R"({"name":"Nightly","options":{}})");
    ASSERT_EQ(created.status, 0) << created.err;
    // The id is assigned at creation, so it is read from the reply and used in the calls that
    // follow.
    auto const id = nlohmann::json::parse(created.out)["id"].get<std::string>();
    EXPECT_NE(invoke("get_queues").out.find(R"("name":"Nightly")"), std::string::npos);
    EXPECT_EQ(invoke("start_queue", R"({"id":")" + id + R"("})").status, 0);
    EXPECT_EQ(invoke("stop_queue", R"({"id":")" + id + R"("})").status, 0);

    EXPECT_EQ(invoke("delete_queue", R"({"id":")" + id + R"("})").status, 0);
    EXPECT_EQ(invoke("get_queues").out.find("Nightly"), std::string::npos);
}

TEST_F(BenchInvoke, CommandLineNeedsDataFolderAndCommand)
{
    auto err = Captured{};
    // Here the data folder option is absent; the next array has one argument more than the usage
    // allows.
    auto const no_folder = std::array<char const*, 1>{"get_settings"};
    auto const too_many = std::array<char const*, 5>{"--data", "d", "get_settings", "{}", "extra"};
    // The function takes its arguments in the form main receives them, pointers to non-const
    // characters, hence the cast for string literals.
    EXPECT_EQ(
        bench::run_invoke(std::span{const_cast<char* const*>(no_folder.data()), no_folder.size()}, stdout, err.file()),
        2);
    EXPECT_EQ(
        bench::run_invoke(std::span{const_cast<char* const*>(too_many.data()), too_many.size()}, stdout, err.file()),
        2);
    // Both runs share one error stream, so the usage line is expected twice.
    EXPECT_EQ(err.text(), std::string{"usage: cv-bench invoke --data DATA_DIR COMMAND [ARGS_JSON]\n"} +
                              "usage: cv-bench invoke --data DATA_DIR COMMAND [ARGS_JSON]\n");
}

} // namespace
} // namespace corvantile::test
