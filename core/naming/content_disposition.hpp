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
//   (unquote_quoted_string). Later parameters of the same name never count.
[[nodiscard]] std::optional<std::string> filename_from_content_disposition(std::string_view header);

} // namespace corvantile::naming
