#pragma once

#include <string>
#include <string_view>

namespace corvantile::url {

// The percent-encode sets of the URL Standard. Each set holds the C0 controls, DEL and every byte above 0x7E
// (so UTF-8 text is encoded byte by byte), plus:
//   Fragment      space " < > `
//   Query         space " # < >
//   SpecialQuery  Query and '            (the query of an http(s) URL)
//   Path          Query and ? ^ ` { }
//   Userinfo      Path and / : ; = @ [ \ ] |
//   Component     Userinfo and $ % & + ,  (like JavaScript's encodeURIComponent; the only set holding %)
enum class PercentEncodeSet
{
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
};

// `bytes` with every byte of `set` written as "%" and two upper-case hex digits. A "%" outside the Component set
// is kept, so escapes already present stay as they are.
[[nodiscard]] std::string percent_encode(std::string_view bytes, PercentEncodeSet set);

// `text` with every "%" followed by two hex digits (either case) replaced by that byte; any other "%" stays. The
// result is bytes: it is not checked to be UTF-8.
[[nodiscard]] std::string percent_decode(std::string_view text);

} // namespace corvantile::url
