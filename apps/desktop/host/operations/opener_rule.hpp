#pragma once

// What the page may hand to the desktop's default application: web addresses, mail links and telephone links,
// never a file link or a path (the program's own commands open files and folders).
//
// RULES
//   A target is allowed when it matches "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+": the scheme in lower case,
//   at least one word character after it, then at least one more character.

#include "apps/desktop/commands/command_result.hpp"

#include <string_view>

namespace corvantile::desktop::host {

[[nodiscard]] bool opener_allows(std::string_view target);

// Nothing when the target is allowed, else the text that says why it is not.
[[nodiscard]] CommandResult<void> check_opener_target(std::string_view target);

} // namespace corvantile::desktop::host
