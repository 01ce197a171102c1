#pragma once

#include "apps/desktop/command_result.hpp"
#include "types/uuid.hpp"

#include <string_view>

namespace corvantile::desktop {

// An identifier argument (download, queue, category or login): any of the identifier reader's text forms; a
// text that is none of them fails with the reader's own message alone.
[[nodiscard]] CommandResult<types::Uuid> read_identifier(std::string_view text);

} // namespace corvantile::desktop
