#pragma once

#include <string_view>

namespace corvantile::desktop::host::assets {

inline auto constexpr DefaultMimeType = std::string_view{"application/octet-stream"};

// The MIME type of a file of the interface, from its name's extension (any case); DefaultMimeType for others.
[[nodiscard]] std::string_view mime_type_for(std::string_view file_name);

} // namespace corvantile::desktop::host::assets
