/*
 * Gathers JSON texts in memory, then either compares them with a folder or rewrites the folder
 * from them. add() normalises and stores each text, and finish() lets the environment choose
 * between check() and update(). The disk is not touched before finish(), so it must come after the
 * last add(). Both branches treat a .json file as stray when its name was neither added nor kept.
 */
#include "tests/desktop/golden_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace corvantile::test {

namespace {

namespace fs = std::filesystem;

auto constexpr Extension = std::string_view{".json"};
auto constexpr RerunHint =
    std::string_view{"\n(if the change is meant, rerun with CV_UPDATE_GOLDEN=1 to rewrite the files, and commit them)"};

// Parsing drops the incoming spacing, so texts differing only in layout compare equal. Plain json
// would sort the keys; ordered_json does not. Malformed text throws.
std::string stable_form(std::string_view json_text)
{
    return nlohmann::ordered_json::parse(json_text).dump(2) + "\n";
}

std::string read_text(fs::path const& path)
{
    auto stream = std::ifstream{path, std::ios::binary};
    auto text = std::ostringstream{};
    text << stream.rdbuf();
    return std::move(text).str();
}

// The names, without ".json", of the JSON files in `folder`.
std::set<std::string> names_on_disk(fs::path const& folder)
{
    auto names = std::set<std::string>{};
    auto error = std::error_code{};
    // With the error code, a missing folder gives an empty set instead of an exception, and
    // check() then reports each added file as missing.
    for (auto const& entry : fs::directory_iterator{folder, error}) {
        auto const file = entry.path().filename().string();
        if (entry.is_regular_file() && file.ends_with(Extension)) {
            names.insert(file.substr(0, file.size() - Extension.size()));
        }
    }
    return names;
}

} // namespace

GoldenFolder::GoldenFolder(std::filesystem::path folder, std::set<std::string> kept)
    : folder_(std::move(folder))
    , kept_(std::move(kept))
{}

void GoldenFolder::add(std::string const& name, std::string_view json_text)
{
    // emplace keeps the first text when a name comes twice; the second is dropped and the test
    // fails.
    auto const [_, inserted] = files_.emplace(name, stable_form(json_text));
    EXPECT_TRUE(inserted) << name << " is written twice";
}

bool GoldenFolder::updating()
{
    auto const* const value = std::getenv(std::string{UpdateVariable}.c_str());
    return value != nullptr && std::string_view{value} == "1";
}

void GoldenFolder::finish() const
{
    if (updating()) {
        update();
    } else {
        check();
    }
}

void GoldenFolder::check() const
{
    auto const hint = RerunHint;
    for (auto const& [name, text] : files_) {
        auto const path = folder_ / (name + std::string{Extension});
        if (!fs::exists(path)) {
            ADD_FAILURE() << path.string() << " is missing" << hint;
        } else if (read_text(path) != text) {
            ADD_FAILURE() << path.string() << " differs from what the back end writes:\n" << text << hint;
        }
    }
    for (auto const& name : names_on_disk(folder_)) {
        if (!files_.contains(name) && !kept_.contains(name)) {
            ADD_FAILURE() << (folder_ / (name + std::string{Extension})).string()
                          << " is no longer written by the back end" << hint;
        }
    }
}

void GoldenFolder::update() const
{
    fs::create_directories(folder_);
    // The names are collected before the loop starts, so removing files does not disturb a running
    // directory iteration.
    for (auto const& name : names_on_disk(folder_)) {
        if (!files_.contains(name) && !kept_.contains(name)) {
            fs::remove(folder_ / (name + std::string{Extension}));
        }
    }
    for (auto const& [name, text] : files_) {
        auto stream = std::ofstream{folder_ / (name + std::string{Extension}), std::ios::binary | std::ios::trunc};
        stream << text;
        // Flushing first brings out errors still hidden in the buffer. A failure returns from
        // update(), leaving the later files unwritten.
        ASSERT_TRUE(stream.flush()) << "cannot write " << name << " in " << folder_.string();
    }
}

} // namespace corvantile::test
