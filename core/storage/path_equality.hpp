#pragma once

#include <filesystem>

namespace corvantile::storage {

// Whether two paths name the same place by their components, without asking the file system.
//
// Only "/" separates components. Repeated separators, a trailing separator and a "." component that is not the
// first do not count; ".." is not resolved and letters compare exactly. So "/a//b/", "/a/./b" and "/a/b" are the
// same path, while "./a" and "a", "/a" and "a", or "a/../b" and "b" are not.
[[nodiscard]] bool same_path(std::filesystem::path const& a, std::filesystem::path const& b);

} // namespace corvantile::storage
