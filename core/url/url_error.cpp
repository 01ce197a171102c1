#include "core/url/url_error.hpp"

#include "core/url/url_input.hpp"

#include <cstddef>
#include <stdexcept>

namespace corvantile::url {

namespace {

// Links pasted by users can be whole pages of text; the message keeps their start.
auto constexpr MaxQuotedBytes = std::size_t{200};

char hex_digit(unsigned value)
{
    return "0123456789ABCDEF"[value & 0xFU];
}

// The text as a message shows it: user-info replaced by "***", control bytes escaped, long texts cut.
std::string quote(std::string_view text)
{
    std::string shown;
    if (auto const at = detail::userinfo_end(text); at != std::string_view::npos) {
        auto const authority_begin = text.find("://") + 3;
        shown.append(text.substr(0, authority_begin)).append("***");
        text.remove_prefix(at);
    }
    auto const cut = text.size() > MaxQuotedBytes;
    for (auto const byte : text.substr(0, MaxQuotedBytes)) {
        auto const value = static_cast<unsigned char>(byte);
        if (value < 0x20U || value == 0x7FU) {
            shown.append("\\x").push_back(hex_digit(value >> 4U));
            shown.push_back(hex_digit(value));
        } else {
            shown.push_back(byte);
        }
    }
    return "\"" + shown + (cut ? "...\"" : "\"");
}

} // namespace

void throw_exception_from_error(UrlError const& error, boost::source_location const& /*location*/)
{
    throw std::invalid_argument(error.message);
}

namespace detail {

void throw_exception_from_error(Failure const& failure, boost::source_location const& /*location*/)
{
    throw std::invalid_argument(failure.reason);
}

UrlError describe(Failure const& failure, std::string_view input)
{
    return UrlError{failure.kind, failure.reason + ": " + quote(input)};
}

} // namespace detail

} // namespace corvantile::url
