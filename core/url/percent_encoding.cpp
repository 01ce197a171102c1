#include "core/url/percent_encoding.hpp"

#include <cstddef>
#include <optional>

namespace corvantile::url {

namespace {

bool in_query_set(unsigned char byte)
{
    return byte < 0x21U || byte > 0x7EU || byte == '"' || byte == '#' || byte == '<' || byte == '>';
}

bool in_path_set(unsigned char byte)
{
    return in_query_set(byte) || byte == '?' || byte == '^' || byte == '`' || byte == '{' || byte == '}';
}

bool in_userinfo_set(unsigned char byte)
{
    return in_path_set(byte) || byte == '/' || byte == ':' || byte == ';' || byte == '=' || byte == '@' ||
           byte == '[' || byte == '\\' || byte == ']' || byte == '|';
}

bool in_set(unsigned char byte, PercentEncodeSet set)
{
    switch (set) {
    case PercentEncodeSet::Fragment:
        return byte < 0x21U || byte > 0x7EU || byte == '"' || byte == '<' || byte == '>' || byte == '`';
    case PercentEncodeSet::Query:
        return in_query_set(byte);
    case PercentEncodeSet::SpecialQuery:
        return in_query_set(byte) || byte == '\'';
    case PercentEncodeSet::Path:
        return in_path_set(byte);
    case PercentEncodeSet::Userinfo:
        return in_userinfo_set(byte);
    case PercentEncodeSet::Component:
        return in_userinfo_set(byte) || byte == '$' || byte == '%' || byte == '&' || byte == '+' || byte == ',';
    }
    return true;
}

std::optional<unsigned> hex_value(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return static_cast<unsigned>(digit - '0');
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<unsigned>(digit - 'a' + 10);
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<unsigned>(digit - 'A' + 10);
    }
    return std::nullopt;
}

} // namespace

std::string percent_encode(std::string_view bytes, PercentEncodeSet set)
{
    static auto constexpr HexDigits = std::string_view{"0123456789ABCDEF"};
    std::string encoded;
    encoded.reserve(bytes.size());
    for (auto const byte : bytes) {
        auto const value = static_cast<unsigned char>(byte);
        if (in_set(value, set)) {
            encoded.push_back('%');
            encoded.push_back(HexDigits[value >> 4U]);
            encoded.push_back(HexDigits[value & 0xFU]);
        } else {
            encoded.push_back(byte);
        }
    }
    return encoded;
}

std::string percent_decode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const high = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : std::nullopt;
        auto const low = high ? hex_value(text[i + 2]) : std::nullopt;
        if (high && low) {
            decoded.push_back(static_cast<char>((*high << 4U) | *low));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

} // namespace corvantile::url
