#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace corvantile::test {

// GoldenFolder: a folder of JSON files that a test writes and the repository keeps, for other programs' tests to
// read (the interface's contract fixtures).
//
// RULES
//   Each file holds one JSON value, pretty-printed with two spaces, keys in the order they were written, non-ASCII
//   characters as they are, and a final line break.
//   finish() checks: every file written must be on disk with exactly that text, and every .json file on disk must
//   have been written (or be one of the `kept` files, which another source looks after). Each difference is a
//   test failure naming the file. With the environment variable CV_UPDATE_GOLDEN=1, finish() instead writes the
//   files and removes the ones no longer written; it never writes otherwise.
//
// Thread safety: one test thread.
class GoldenFolder
{
public:
    static auto constexpr UpdateVariable = std::string_view{"CV_UPDATE_GOLDEN"};

    explicit GoldenFolder(std::filesystem::path folder, std::set<std::string> kept = {});

    // The file `name`.json holds `json_text`, re-written in the stable form.
    void add(std::string const& name, std::string_view json_text);

    void finish() const;

    // True when the environment asks for the files to be rewritten.
    [[nodiscard]] static bool updating();

private:
    void check() const;
    void update() const;

    std::filesystem::path folder_;
    std::set<std::string> kept_;
    std::map<std::string, std::string> files_; // name without ".json" -> text
};

} // namespace corvantile::test
