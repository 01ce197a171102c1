/*
 * Runs the asset generator as a separate program on small folders and inspects the source file it
 * writes. Each run gets a source folder, a target file and a table name, and its exit status and
 * the state of the target are the result. One test follows a single target through a first run, an
 * unchanged run and a changed one; the other feeds in bad arguments and expects the earlier target
 * to survive. The log in the sandbox serves as the message when a run ends differently than
 * expected.
 */
#include "tests/support/child_process.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Compressing a few small files at the best quality takes well under a second even on a loaded machine.
auto constexpr GeneratorLimit = 60s;

// An empty result means that no exit status was obtained, for instance because the program did not
// start. It compares unequal to any number, so the callers' status checks fail without a special
// case.
std::optional<int> run_generator(Sandbox const& sandbox, std::vector<std::string> args)
{
    auto const pid = start_program(CV_EMBED_ASSETS_PROGRAM, std::move(args), sandbox / "generator.log");
    return pid < 0 ? std::nullopt : wait_for_exit(pid, GeneratorLimit);
}

// Tells a replaced file from an untouched one: a file renamed over the target brings its own
// inode, whereas writing in place would keep the old one.
ino_t inode_of(fs::path const& path)
{
    struct stat status = {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

std::vector<fs::path> files_in(fs::path const& folder)
{
    auto files = std::vector<fs::path>{};
    for (auto const& entry : fs::directory_iterator{folder}) {
        files.push_back(entry.path().filename());
    }
    return files;
}

TEST(EmbedGenerator, ReplacesTheTargetWholeAndLeavesItUntouchedWhenNothingChanged)
{
    auto const sandbox = Sandbox{};
    write_file(sandbox / "page/index.html", "<!doctype html>");
    write_file(sandbox / "page/assets/app.js", "1;");
    auto const target = sandbox / "out/page_table.cpp";
    // The generator does not create the target's folder; a missing one is a refusal, as the next
    // test shows.
    fs::create_directories(target.parent_path());
    auto const args = std::vector<std::string>{(sandbox / "page").string(), target.string(), "page_table"};

    ASSERT_EQ(run_generator(sandbox, args), 0) << read_file(sandbox / "generator.log");
    auto const first = read_file(target);
    EXPECT_NE(first.find("AssetTable page_table()"), std::string::npos);
    // Rows are in path order and numbered from 0. The last figure is the uncompressed size: "1;"
    // has 2 bytes and "<!doctype html>" has 15.
    EXPECT_LT(first.find(R"({"/assets/app.js", "text/javascript", file_0, 2},)"),
              first.find(R"({"/index.html", "text/html", file_1, 15},)"));
    EXPECT_EQ(first.find((sandbox / "page").string()), std::string::npos) << "no path of the build machine";

    // Unchanged folder: the same file, time stamp included, so nothing compiles again.
    auto const old_time = fs::last_write_time(target) - 1h;
    // Set back an hour so that a rewrite would show even if both runs fell within one tick of the
    // file clock.
    fs::last_write_time(target, old_time);
    auto const inode = inode_of(target);
    ASSERT_EQ(run_generator(sandbox, args), 0);
    EXPECT_EQ(fs::last_write_time(target), old_time);
    EXPECT_EQ(inode_of(target), inode);

    // A changed file: a new file renamed over the old one, nothing left beside it.
    write_file(sandbox / "page/assets/app.js", "2;\n");
    ASSERT_EQ(run_generator(sandbox, args), 0);
    auto const second = read_file(target);
    EXPECT_NE(second, first);
    // The new content "2;\n" has 3 bytes, so the recorded size moves from 2 to 3.
    EXPECT_NE(second.find(R"({"/assets/app.js", "text/javascript", file_0, 3},)"), std::string::npos);
    EXPECT_NE(inode_of(target), inode);
    // A leftover temporary file would appear here as a second name.
    EXPECT_EQ(files_in(target.parent_path()), std::vector<fs::path>{"page_table.cpp"});
}

TEST(EmbedGenerator, RefusesWhatItCannotEmbedAndKeepsTheTarget)
{
    struct RefusalCase
    {
        char const* name;
        // "@name": a path in the sandbox, where "@F" is a folder with a file, "@E" an empty folder, "@T" the target
        std::vector<std::string> args;
        // In these cases 2 stands for a wrong command line, such as a bad or absent table name,
        // and 1 for folders that cannot be used.
        int status;
    };
    auto const cases = std::array<RefusalCase, 6>{{
        {"missing folder", {"@missing", "@T", "table"}, 1},
        {"empty folder", {"@E", "@T", "table"}, 1},
        {"table name starting with a digit", {"@F", "@T", "9table"}, 2},
        {"table name with a dash", {"@F", "@T", "page-table"}, 2},
        {"no table name", {"@F", "@T"}, 2},
        {"target in a missing folder", {"@F", "@missing/T", "table"}, 1},
    }};
    for (auto const& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        // A new sandbox for each case, so nothing one run leaves behind can affect the next.
        auto const sandbox = Sandbox{};
        write_file(sandbox / "F/index.html", "page");
        fs::create_directories(sandbox / "E");
        write_file(sandbox / "T", "previous");
        auto args = refusal.args;
        for (auto& arg : args) {
            if (arg.starts_with('@')) {
                // "@missing/T" becomes the sandbox path followed by "missing/T"; arguments without
                // the sign, the table names, pass unchanged.
                arg = (sandbox / arg.substr(1)).string();
            }
        }
        EXPECT_EQ(run_generator(sandbox, args), refusal.status) << read_file(sandbox / "generator.log");
        EXPECT_EQ(read_file(sandbox / "T"), "previous");
        // A refused run must not create the folder it found missing.
        EXPECT_FALSE(fs::exists(sandbox / "missing"));
    }
}

} // namespace
} // namespace corvantile::test
