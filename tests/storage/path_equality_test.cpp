/*
 * Checks same_path against a table of path pairs, where repeated or trailing slashes and inner "."
 * components make no difference but letter case, "..", backslashes and a leading "." do.
 */
#include "core/storage/path_equality.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvantile::test {
namespace {

struct PathCase
{
    char const* a;
    char const* b;
    bool same;
};

TEST(PathEquality, ComponentsDecideAndOnlyHarmlessSpellingsAreIgnored)
{
    // A "." is dropped after the root or another component: "/./home" equals "/home", while "./a"
    // differs from "a".
    auto const cases = std::vector<PathCase>{
        {"/home/ada/temp", "/home/ada/temp", true},
        {"/home/ada/temp", "/home/ada/temp/", true},
        {"/home/ada/temp", "/home//ada///temp//", true},
        {"//home/ada", "/home/ada", true},
        {"/home/./ada/.", "/home/ada", true},
        {"/./home", "/home", true},
        {"a/./b", "a/b", true},
        {"./a", "./a/", true},
        {".", "./", true},
        {"", "", true},
        {"./a", "a", false},    // a leading "." counts
        {"/a", "a", false},     // absolute is not relative
        {"a/../b", "b", false}, // ".." is not resolved
        {"/home/Ada", "/home/ada", false},
        {"C:/temp", "c:/temp", false}, // no drive letters here: just a component
        {"/a\\b", "/a/b", false},      // a backslash is an ordinary character
        {"/a/b", "/a/bc", false},
        {"/a/b", "/a", false},
        {"", ".", false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(storage::same_path(c.a, c.b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
        // Swapping the arguments must not change the answer, so a path and its own prefix, "/a/b"
        // and "/a", are tried both ways.
        EXPECT_EQ(storage::same_path(c.b, c.a), c.same) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

} // namespace
} // namespace corvantile::test
