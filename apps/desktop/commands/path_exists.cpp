/*
 * Uses the error-code overload of status, so a failed look becomes false instead of an exception.
 */
#include "apps/desktop/commands/path_exists.hpp"

#include <system_error>

namespace corvantile::desktop {

bool path_exists(std::filesystem::path const& path) noexcept
{
    auto error = std::error_code{};
    auto const status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

} // namespace corvantile::desktop
