#pragma once

// What the page may hand to the desktop's default application: web addresses, mail links and telephone links,
// never a file link or a path (the program's own commands open files and folders).
//
// RULES
//   A target is allowed when it begins with "mailto:", "tel:", "http://" or "https://" (in lower case), then a
//   word character (an ASCII letter or digit, or "_"), then at least one more character that is not a line
//   break; a web address must also parse as an http(s) URL. A target longer than MaxOpenerTargetBytes is
//   refused: no link the interface shows is that long, and the check runs on the main thread.

#include "apps/desktop/command_result.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace corvantile::desktop::host {

inline auto constexpr MaxOpenerTargetBytes = std::size_t{32} * 1024;

[[nodiscard]] bool opener_allows(std::string_view target);

// Nothing when the target is allowed, else the text that says why it is not.
[[nodiscard]] CommandResult<void> check_opener_target(std::string_view target);

// A link the user followed out of the page (a click, a window.open() from a gesture): handed to `open` when the
// rule allows it. A refusal, or a failure of `open`, is logged with an excerpt of the link (log::excerpt): the
// page may hand over a link of any length.
void open_followed_link(std::string target, std::function<CommandResult<void>(std::string)> const& open);

} // namespace corvantile::desktop::host
