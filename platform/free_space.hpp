#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace corvantile::platform {

// The bytes an unprivileged user may still write on the volume that holds `path`; nullopt when the volume
// cannot be queried (the path does not exist, no permission).
[[nodiscard]] std::optional<std::uint64_t> free_space(std::filesystem::path const& path);

// The query as a replaceable function, so callers that decide by free space can be tested at any boundary.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(std::filesystem::path const&)>;

} // namespace corvantile::platform
