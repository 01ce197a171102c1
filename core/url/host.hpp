#pragma once

#include "core/url/url_error.hpp"

#include <boost/system/result.hpp>

#include <string>
#include <string_view>

// The last steps of host parsing that libcurl leaves out. Internal to the URL layer.
namespace corvantile::url::detail {

// The URL Standard's form of a host that libcurl has already percent-decoded and turned into punycode:
// - ASCII letters lower-cased;
// - refused when it holds a forbidden domain code point (C0 controls, space, # % / : < > ? @ [ \ ] ^ | and DEL) or
//   a byte that the IDN conversion should have removed;
// - a name that ends in a number (last label all digits, or 0x and hex digits) must be an IPv4 address in one of
//   the Standard's forms ("0x7f.1", "2130706433", "127.0.0.1.") and is written in dotted decimal;
// - an IPv6 address in brackets is written in the Standard's compressed lower-case form, without an embedded
//   IPv4 part.
[[nodiscard]] boost::system::result<std::string, Failure> canonical_host(std::string_view host);

} // namespace corvantile::url::detail
