#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::naming {

// The file name a Content-Disposition header suggests, not yet sanitized, or none.
//
// RULES
//   The value splits into parameters at each ";" outside double quotes; inside quotes a backslash makes the next
//   character literal, so neither an escaped quote nor an escaped ";" ends anything. Parameters without "=" (the
//   disposition type) are skipped; names compare without ASCII letter case. The first "filename*" wins when it
//   is usable: quotes removed, then "CHARSET'LANGUAGE'TEXT" with CHARSET empty, UTF-8 or US-ASCII (any letter
//   case), and TEXT percent-decoded into valid UTF-8. Otherwise the first "filename", its quoting removed
//   (unquote_quoted_string), when it is valid UTF-8: a name in raw UTF-8, unencoded, counts as browsers
//   take it. Later parameters of the same name never count.
[[nodiscard]] std::optional<std::string> filename_from_content_disposition(std::string_view header);

// Whether a Content-Disposition value can be read at all: valid UTF-8 without control characters but the tab.
// Unlike other header values it may hold more than ASCII, for the raw UTF-8 names above.
[[nodiscard]] bool is_readable_content_disposition(std::string_view header) noexcept;

} // namespace corvantile::naming
