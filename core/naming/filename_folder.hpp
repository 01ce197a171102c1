#pragma once

#include <filesystem>
#include <string>

namespace corvantile::naming {

// The identity of a destination folder for file naming, compared without asking the file system.
//
// Two folders are the same when their keys are equal, which holds when their components are equal: only "/"
// separates components; repeated separators, a trailing separator and a "." component that is not the first do
// not count; ".." is not resolved and letters compare exactly. So "/a//b/", "/a/./b" and "/a/b" are one folder,
// while "./a" and "a", "/a" and "a", "a/../b" and "b", or "/a" and "/A" are not.
[[nodiscard]] std::string filename_folder_key(std::filesystem::path const& folder);

} // namespace corvantile::naming
