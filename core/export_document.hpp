#pragma once

#include "types/download.hpp"
#include "types/json/json_error.hpp"
#include "types/queue.hpp"
#include "types/settings.hpp"

#include <string>
#include <vector>

namespace corvantile::core {

inline constexpr int ExportVersion = 2;

// The export document as text, which import.cpp reads back: pretty-printed with two spaces, keys in byte order at every
// level, non-ASCII characters as they are, no final line break. The proxy password and the downloads' cookies are
// written as null: the file leaves the program's protection, and importing it back keeps the stored ones.
[[nodiscard]] types::WriteResult<std::string> export_document(std::vector<types::Download> downloads,
                                                              std::vector<types::Queue> const& queues,
                                                              types::Settings settings);

} // namespace corvantile::core
