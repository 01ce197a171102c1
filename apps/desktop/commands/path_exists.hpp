#pragma once

#include <filesystem>

namespace corvantile::desktop {

// A path exists when its metadata can be read, following links; a failure to read it for any reason (missing,
// no permission, a dangling link) counts as "does not exist".
[[nodiscard]] bool path_exists(std::filesystem::path const& path) noexcept;

} // namespace corvantile::desktop
