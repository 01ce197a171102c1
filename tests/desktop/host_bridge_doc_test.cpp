/*
 * Keeps the documented list of host operations equal to the names in the table the program builds.
 * The names come from one section of the document and are compared as multisets, so a name listed
 * twice fails just like one left out. Developer tools are switched on so that their operation is
 * counted too.
 */
#include "apps/desktop/program/operations/operation_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace corvantile::test {
namespace {

auto constexpr OperationsHeading = std::string_view{"## Host operations the interface uses"};

// The operation names of the table under OperationsHeading: the first cell of each row, "| `host:...` |".
std::multiset<std::string> documented_operations()
{
    auto file = std::ifstream{CV_HOST_BRIDGE_DOC};
    auto names = std::multiset<std::string>{};
    auto in_section = false;
    for (auto line = std::string{}; std::getline(file, line);) {
        if (line.starts_with("## ")) {
            in_section = line == OperationsHeading;
            continue;
        }
        if (in_section && line.starts_with("| `host:")) {
            // For a row starting "| `host:app.version`", start is just past the first backtick and
            // the name ends before the second.
            auto const start = line.find('`') + 1;
            names.insert(line.substr(start, line.find('`', start) - start));
        }
    }
    return names;
}

TEST(HostBridgeDoc, TheOperationTableIsDocumentedOnceAndWhole)
{
    auto const table = desktop::host::host_operation_table({.devtools = true}).names();
    auto const implemented = std::multiset<std::string>(table.begin(), table.end());
    auto const documented = documented_operations();
    ASSERT_FALSE(documented.empty()) << "no table under \"" << OperationsHeading << "\" in " << CV_HOST_BRIDGE_DOC;
    EXPECT_EQ(documented, implemented);
}

} // namespace
} // namespace corvantile::test
