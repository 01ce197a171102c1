#pragma once

#include <cstdint>
#include <string_view>

namespace corvantile::test {

// How the test server answers a Range header for a body of a known size.
//
// One range per request: "bytes=a-b", "bytes=a-" and "bytes=-n" (unit case-insensitive, b clamped to the last
// byte). A header that is not one well-formed byte range, a list of ranges included, is ignored and the whole
// body is sent, as a server may do. A well-formed range that selects no byte of the body is unsatisfiable (416).
struct RangeAnswer
{
    enum class Kind
    {
        Whole,
        Partial,
        Unsatisfiable
    };

    Kind kind = Kind::Whole;
    std::uint64_t first = 0; // first byte of a Partial answer
    std::uint64_t last = 0;  // last byte of a Partial answer, inclusive

    friend bool operator==(RangeAnswer const&, RangeAnswer const&) = default;
};

[[nodiscard]] RangeAnswer answer_range(std::string_view header, std::uint64_t body_size) noexcept;

} // namespace corvantile::test
