#pragma once

#include "types/parse_error.hpp"

#include <boost/uuid/uuid.hpp>
#include <fmt/core.h>

#include <string>
#include <string_view>

namespace corvantile::types {

// Identifiers of downloads, queues, categories and saved logins.
//
// TEXT FORMS
//   Written: 36 characters, lower-case hexadecimal in groups of 8-4-4-4-12 joined by "-".
//   Read: 32 hexadecimal digits; the hyphenated form; the hyphenated form in braces; the hyphenated form
//   after the lower-case prefix "urn:uuid:". Hexadecimal digits in either case. A text that is none of these
//   fails with one of the reader's messages, which name the offending character (with its 1-based position),
//   the length of a 32-digit form, the number of groups, or the group whose length is wrong.
using Uuid = boost::uuids::uuid;

// A new version-4 identifier from 16 bytes of the operating system's random source.
[[nodiscard]] Uuid new_uuid_v4() noexcept;

// The identifier with all 128 bits zero (the default queue's).
[[nodiscard]] constexpr Uuid nil_uuid() noexcept
{
    return Uuid{};
}

[[nodiscard]] std::string uuid_to_string(Uuid const& id);

[[nodiscard]] ParseResult<Uuid> parse_uuid(std::string_view text);

} // namespace corvantile::types

// Formats as the text form, e.g. in log lines; takes no format options.
template<>
struct fmt::formatter<corvantile::types::Uuid>
{
    constexpr auto parse(fmt::format_parse_context& context) { return context.begin(); }

    template<class FormatContext>
    auto format(corvantile::types::Uuid const& id, FormatContext& context) const
    {
        return fmt::format_to(context.out(), "{}", corvantile::types::uuid_to_string(id));
    }
};
