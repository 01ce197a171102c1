#include "core/url/host.hpp"

#include "core/url/url_input.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvantile::url::detail {

namespace {

// Any number at or above 2^32 is too big for every part of an address; parsing stops growing there.
auto constexpr Ipv4NumberCeiling = std::uint64_t{1} << 32U;

Failure host_failure(char const* reason)
{
    return Failure{UrlErrorKind::InvalidHost, reason};
}

bool is_forbidden_domain_byte(unsigned char byte)
{
    static auto constexpr Forbidden = std::string_view{" #%/:<>?@[\\]^|"};
    return byte < 0x20U || byte >= 0x7FU || Forbidden.find(static_cast<char>(byte)) != std::string_view::npos;
}

std::vector<std::string_view> split_labels(std::string_view host)
{
    std::vector<std::string_view> labels;
    std::size_t begin = 0;
    while (true) {
        auto const dot = host.find('.', begin);
        labels.push_back(host.substr(begin, dot - begin));
        if (dot == std::string_view::npos) {
            return labels;
        }
        begin = dot + 1;
    }
}

std::optional<unsigned> digit_value(char c, unsigned radix)
{
    unsigned value = radix;
    if (c >= '0' && c <= '9') {
        value = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        value = static_cast<unsigned>(c - 'a' + 10);
    }
    return value < radix ? std::optional{value} : std::nullopt;
}

// One part of an IPv4 address: decimal, octal after a leading "0", hex after "0x"; "0x" alone is 0. Values above
// 2^32 are reported as 2^32. The host is already lower-cased.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part)
{
    if (part.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    if (part.size() >= 2 && part.starts_with("0x")) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part.front() == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t number = 0;
    for (auto const c : part) {
        auto const digit = digit_value(c, radix);
        if (!digit) {
            return std::nullopt;
        }
        number = std::min(number * radix + *digit, Ipv4NumberCeiling);
    }
    return number;
}

bool ends_in_a_number(std::string_view host)
{
    auto labels = split_labels(host);
    if (labels.size() > 1 && labels.back().empty()) {
        labels.pop_back();
    }
    auto const last = labels.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view host)
{
    auto labels = split_labels(host);
    if (labels.size() > 1 && labels.back().empty()) {
        labels.pop_back();
    }
    if (labels.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (auto const label : labels) {
        auto const number = parse_ipv4_number(label);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    // Every part but the last is one byte; the last fills the remaining bytes.
    if (std::any_of(numbers.begin(), numbers.end() - 1, [](std::uint64_t n) { return n > 255; })) {
        return std::nullopt;
    }
    auto const last_limit = std::uint64_t{1} << (8U * (5U - numbers.size()));
    if (numbers.back() >= last_limit) {
        return std::nullopt;
    }
    auto address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8U * (3U - i));
    }
    return static_cast<std::uint32_t>(address);
}

std::string serialise_ipv4(std::uint32_t address)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((address >> static_cast<unsigned>(shift)) & 0xFFU);
        if (shift > 0) {
            text.push_back('.');
        }
    }
    return text;
}

// The longest run of two or more zero pieces (the first of equal runs) is written as "::".
std::string serialise_ipv6(std::array<std::uint16_t, 8> const& pieces)
{
    std::size_t compress_begin = pieces.size();
    std::size_t compress_length = 1;
    for (std::size_t i = 0; i < pieces.size();) {
        auto run_end = i;
        while (run_end < pieces.size() && pieces[run_end] == 0) {
            ++run_end;
        }
        if (run_end - i > compress_length) {
            compress_begin = i;
            compress_length = run_end - i;
        }
        i = std::max(run_end, i + 1);
    }

    static auto constexpr HexDigits = std::string_view{"0123456789abcdef"};
    std::string text{"["};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == compress_begin) {
            text += i == 0 ? "::" : ":";
            i += compress_length - 1;
            continue;
        }
        auto piece = pieces[i];
        std::string digits;
        do {
            digits.insert(digits.begin(), HexDigits[piece & 0xFU]);
            piece = static_cast<std::uint16_t>(piece >> 4U);
        } while (piece != 0);
        text += digits;
        if (i + 1 < pieces.size()) {
            text.push_back(':');
        }
    }
    text.push_back(']');
    return text;
}

boost::system::result<std::string, Failure> canonical_ipv6(std::string_view bracketed)
{
    if (bracketed.size() < 2 || bracketed.back() != ']') {
        return host_failure("unclosed IPv6 address");
    }
    std::string const address{bracketed.substr(1, bracketed.size() - 2)};
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET6, address.c_str(), bytes.data()) != 1) {
        return host_failure("invalid IPv6 address");
    }
    std::array<std::uint16_t, 8> pieces{};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8U) | bytes[2 * i + 1]);
    }
    return serialise_ipv6(pieces);
}

} // namespace

boost::system::result<std::string, Failure> canonical_host(std::string_view host)
{
    if (host.starts_with('[')) {
        return canonical_ipv6(host);
    }
    auto lower = ascii_lowercase(host);
    if (lower.empty()) {
        return host_failure("empty host");
    }
    if (std::any_of(lower.begin(), lower.end(),
                    [](char c) { return is_forbidden_domain_byte(static_cast<unsigned char>(c)); })) {
        return host_failure("forbidden character in host");
    }
    if (ends_in_a_number(lower)) {
        auto const address = parse_ipv4(lower);
        if (!address) {
            return host_failure("invalid IPv4 address");
        }
        return serialise_ipv4(*address);
    }
    return lower;
}

} // namespace corvantile::url::detail
