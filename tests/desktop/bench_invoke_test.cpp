#include "bench/cv_bench_invoke.hpp"

#include "tests/desktop/shell_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace corvantile::test {
namespace {

// What a program wrote to one of its streams.
class Captured
{
public:
    Captured()
        : file_(std::tmpfile())
    {}
    Captured(Captured const&) = delete;
    Captured& operator=(Captured const&) = delete;
    Captured(Captured&&) = delete;
    Captured& operator=(Captured&&) = delete;
    ~Captured() { std::fclose(file_); }

    [[nodiscard]] std::FILE* file() const { return file_; }

    [[nodiscard]] std::string text() const
    {
        std::fflush(file_);
        std::rewind(file_);
        auto text = std::string{};
        auto buffer = std::array<char, 512>{};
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
        auto request = bench::InvokeRequest{data_dir, std::move(command), std::move(args_json), secrets};
        auto const status = bench::invoke_command(std::move(request), out.file(), err.file());
        return Outcome{status, out.text(), err.text()};
    }
};

TEST_F(BenchInvoke, RefusesADataFolderAnotherCoreHolds)
{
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
    auto const pending = invoke("get_settings");
    EXPECT_EQ(pending.status, 1);
    EXPECT_EQ(pending.err, "Command get_settings is not available yet\n");

    auto const unknown = invoke("get_everything");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Command get_everything not found\n");

    auto const bad_args = invoke("pause_download", "[]");
    EXPECT_EQ(bad_args.err,
              "invalid args `id` for command `pause_download`: command pause_download missing required key id\n");

    // Each run ended with its reply and released the folder.
    auto after = run(core::core_init(data_dir, context()));
    EXPECT_TRUE(after) << types::to_string(after.error());
}

TEST_F(BenchInvoke, CommandLineNeedsDataFolderAndCommand)
{
    auto err = Captured{};
    auto const no_folder = std::array<char const*, 1>{"get_settings"};
    auto const too_many = std::array<char const*, 5>{"--data", "d", "get_settings", "{}", "extra"};
    EXPECT_EQ(
        bench::run_invoke(std::span{const_cast<char* const*>(no_folder.data()), no_folder.size()}, stdout, err.file()),
        2);
    EXPECT_EQ(
        bench::run_invoke(std::span{const_cast<char* const*>(too_many.data()), too_many.size()}, stdout, err.file()),
        2);
    EXPECT_EQ(err.text(), std::string{"usage: cv-bench invoke --data DATA_DIR COMMAND [ARGS_JSON]\n"} +
                              "usage: cv-bench invoke --data DATA_DIR COMMAND [ARGS_JSON]\n");
}

} // namespace
} // namespace corvantile::test
