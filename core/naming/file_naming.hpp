#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::url {
class Url;
}

namespace corvantile::naming {

// File naming: one safe file name out of text the program does not control.
//
// MODEL
//   Names come from the last segment of a URL, from a server's Content-Disposition header or from the user
//   interface. Before one names a file in a destination folder it becomes a single name that Windows accepts
//   too (the rules hold on every platform, so a folder synced or copied between systems keeps working): no
//   folder part, no forbidden or control characters, no bidirectional controls (which would let a name show as
//   another, "invoice\u202Efdp.exe" as "invoiceexe.pdf"), no padding of blanks that pushes the real extension out
//   of sight ("invoice.pdf", 150 invisible fillers, ".exe"), no trailing dots or spaces, no device name such as
//   CON or LPT1 as its stem, at most MaxFilenameChars characters and MaxFilenameBytes bytes.
//
// TEXT
//   Text is UTF-8 and lengths count code points. sanitize_filename reads ill-formed UTF-8 as U+FFFD, so its
//   result is always valid UTF-8. "White space" is the Unicode White_Space property.
//
// All functions are pure: no file system, no state, no failure.

// The longest name sanitize_filename gives, in characters.
static auto constexpr MaxFilenameChars = std::size_t{180};
// The longest name sanitize_filename gives, in bytes of UTF-8. Linux file systems take 255 bytes per name; the
// rest is room for what is later added to a name: a numbering, " (999)" or "_XXXXXXXX" (9 bytes at most), a
// stream's ".ts" becoming ".mp4" (1), and the hidden file a merge writes beside its target,
// ".NAME.<36-character id>.tmp" (42).
static auto constexpr MaxFilenameBytes = std::size_t{200};
// The longest extension split_file_extension accepts, in characters.
static auto constexpr MaxExtensionChars = std::size_t{8};

// A name split at the dot before its extension; neither part holds that dot.
struct FilenameParts
{
    std::string_view stem;
    std::optional<std::string_view> extension;

    friend bool operator==(FilenameParts const&, FilenameParts const&) = default;
};

// Splits at the last "." when what follows is 1 to 8 ASCII letters and digits with at least one letter and the
// dot is not the first character: "archive.tar.gz" gives ("archive.tar", "gz"); ".bashrc", "notes.",
// "build.2024" and "data.extension" have no extension. Both parts are views of `name`.
[[nodiscard]] FilenameParts split_file_extension(std::string_view name) noexcept;

// Whether a name taken as it is could leave its folder or break a path: "", "." or "..", or a name holding any
// character that sanitize_filename replaces (a separator, a control character, a character Windows refuses).
[[nodiscard]] bool is_unsafe_filename(std::string_view name);

// The name without the bidirectional controls that sanitize_filename removes; ill-formed UTF-8 becomes U+FFFD
// only when there was a control to remove.
[[nodiscard]] std::string without_bidi_controls(std::string_view name);

// A non-empty safe file name made from `input`, or none when nothing usable is left (an empty text, ".", "..",
// a text ending in a separator, only dots and spaces).
//
// BLANKS
//   Each run of blanks (White_Space and the invisible fillers: Hangul and Braille blanks, zero-width
//   characters, the soft hyphen and the like) becomes one space. A single white-space character between two
//   others stays as it is (a no-break or an ideographic space), and so does a single zero-width joiner or
//   non-joiner between two characters that are not blanks (they shape Persian words and emoji sequences).
//
// SHORTENING
//   A name over MaxFilenameChars characters or MaxFilenameBytes bytes is cut at the end of a grapheme cluster,
//   so that no letter loses its accents and no emoji is split; only a first cluster longer than the limits alone
//   is cut between code points. With an extension the stem is cut, trimmed of trailing white space and joined
//   with the whole extension again; without one the cut text stays as it is.
[[nodiscard]] std::optional<std::string> sanitize_filename(std::string_view input);

// `name` cut to MaxFilenameChars and MaxFilenameBytes as sanitize_filename cuts; a name within both comes back
// unchanged. For names stored before the byte limit held.
[[nodiscard]] std::string fit_filename_limits(std::string_view name);

// The sanitized, percent-decoded last non-empty segment of the URL's path ("/dir/sub/" gives "sub"). A segment
// whose decoded bytes are not UTF-8 is used still encoded. None when the path has no non-empty segment or the
// last one sanitizes to nothing; earlier segments are never tried.
[[nodiscard]] std::optional<std::string> filename_from_url(url::Url const& url);

// A header parameter value without its quoting: trimmed, and when it is enclosed in double quotes, the text
// between them with each backslash escape replaced by the escaped character. Other values come back trimmed.
[[nodiscard]] std::string unquote_quoted_string(std::string_view value);

} // namespace corvantile::naming
