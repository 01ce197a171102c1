#pragma once

#include "core/http/request.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::http::detail {

// HeaderCollector: the header block of the response being received, fed line by line as libcurl's header
// callback hands the lines over (each with its line ending).
//
// A status line starts a new block (after an interim 1xx response, or on the next hop), the empty line ends one.
// Names and values are kept as sent, values without surrounding blanks; an obsolete folded line continues the
// previous value; a line without a name and colon is dropped.
//
// Thread safety: none; used by the transfer thread only.
class HeaderCollector
{
public:
    enum class Line
    {
        StatusLine,
        Field,
        End, // the empty line after the fields
        Ignored,
    };

    Line add(std::string_view raw);
    void clear() noexcept;

    [[nodiscard]] HeaderList take_fields() noexcept;
    // The first Location of the block.
    [[nodiscard]] std::optional<std::string> const& location() const noexcept { return location_; }

private:
    HeaderList fields_;
    std::optional<std::string> location_;
};

} // namespace corvantile::http::detail
