#pragma once

#include <string_view>

namespace corvantile::engine {

// The log target of the download task, its probe and its merge.
inline auto constexpr DownloadTaskLogTarget = std::string_view{"corvantile_core::engine::download_task"};

} // namespace corvantile::engine
