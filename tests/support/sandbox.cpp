/*
 * Creates a unique temporary directory on construction and deletes its tree on destruction.
 */
#include "tests/support/sandbox.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvantile::test {

Sandbox::Sandbox()
{
    auto pattern = (std::filesystem::temp_directory_path() / "corvantile-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

Sandbox::~Sandbox()
{
    // A failed removal is ignored rather than thrown from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace corvantile::test
