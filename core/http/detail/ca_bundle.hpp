#pragma once

#include "core/http/error.hpp"

#include <filesystem>
#include <string>

namespace corvantile::http::detail {

// The PEM text of the system's certificate authorities (libcurl's default bundle) followed by those of
// `extra_file`. libcurl takes one bundle only, which replaces its default, so trusting an extra authority means
// handing it both. Fails when `extra_file` cannot be read.
[[nodiscard]] Result<std::string> combined_ca_bundle(std::filesystem::path const& extra_file);

} // namespace corvantile::http::detail
