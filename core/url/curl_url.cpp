#include "core/url/curl_url.hpp"

#include <curl/curl.h>

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>
#include <utility>

namespace corvantile::url::detail {

namespace {

struct CurlUrlDeleter
{
    void operator()(CURLU* handle) const noexcept { curl_url_cleanup(handle); }
};
using CurlUrlHandle = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlStringDeleter
{
    void operator()(char* text) const noexcept { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// libcurl converts international host names with libidn2's locale-dependent entry point, so a process that runs in
// the "C" locale (tests, services) could not convert them at all. The conversion therefore runs with a UTF-8
// LC_CTYPE installed for the calling thread only; the process locale is never touched.
class ScopedUtf8Ctype
{
public:
    ScopedUtf8Ctype() noexcept
        : previous_(utf8_locale() != locale_t{} ? uselocale(utf8_locale()) : locale_t{})
    {}
    ScopedUtf8Ctype(ScopedUtf8Ctype const&) = delete;
    ScopedUtf8Ctype& operator=(ScopedUtf8Ctype const&) = delete;
    ScopedUtf8Ctype(ScopedUtf8Ctype&&) = delete;
    ScopedUtf8Ctype& operator=(ScopedUtf8Ctype&&) = delete;
    ~ScopedUtf8Ctype()
    {
        if (previous_ != locale_t{}) {
            uselocale(previous_);
        }
    }

private:
    // Created once and kept for the life of the process.
    static locale_t utf8_locale() noexcept
    {
        static locale_t const locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        return locale;
    }

    locale_t previous_;
};

bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80U; });
}

bool curl_has_idn()
{
    static bool const has_idn = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_IDN) != 0;
    return has_idn;
}

Failure failure_from(CURLUcode code)
{
    switch (code) {
    case CURLUE_BAD_PORT_NUMBER:
        return {UrlErrorKind::InvalidPort, "invalid port (a decimal number from 0 to 65535 is expected)"};
    case CURLUE_NO_HOST:
        return {UrlErrorKind::MissingHost, "no host"};
    case CURLUE_BAD_HOSTNAME:
        return {UrlErrorKind::InvalidHost, "invalid host"};
    case CURLUE_BAD_IPV6:
        return {UrlErrorKind::InvalidHost, "invalid IPv6 address"};
    default:
        return {UrlErrorKind::Malformed, std::string{"malformed URL ("} + curl_url_strerror(code) + ")"};
    }
}

// One part of the parsed URL: its text, nothing when the URL has no such part, or the failure.
boost::system::result<std::optional<std::string>, Failure> get_part(CURLU* handle, CURLUPart part, unsigned flags)
{
    char* raw = nullptr;
    auto const code = curl_url_get(handle, part, &raw, flags);
    CurlString const text{raw};
    switch (code) {
    case CURLUE_OK:
        return std::optional<std::string>{text.get()};
    case CURLUE_NO_HOST:
    case CURLUE_NO_PORT:
    case CURLUE_NO_QUERY:
    case CURLUE_NO_ZONEID:
        return std::optional<std::string>{};
    default:
        return failure_from(code);
    }
}

boost::system::result<std::string, Failure> get_host(CURLU* handle)
{
    auto host = get_part(handle, CURLUPART_HOST, 0);
    if (!host) {
        return host.error();
    }
    if (!*host || (*host)->empty()) {
        return Failure{UrlErrorKind::MissingHost, "no host"};
    }
    if (is_ascii(**host)) {
        return std::move(**host);
    }
    if (!curl_has_idn()) {
        return Failure{UrlErrorKind::InvalidHost, "international host names need a libcurl built with IDN support"};
    }
    ScopedUtf8Ctype const utf8;
    auto punycode = get_part(handle, CURLUPART_HOST, CURLU_PUNYCODE);
    if (!punycode || !*punycode) {
        return Failure{UrlErrorKind::InvalidHost, "host is not a valid international domain name"};
    }
    return std::move(**punycode);
}

boost::system::result<std::optional<std::uint16_t>, Failure> get_port(CURLU* handle)
{
    auto const text = get_part(handle, CURLUPART_PORT, 0);
    if (!text) {
        return text.error();
    }
    if (!*text) {
        return std::optional<std::uint16_t>{};
    }
    std::uint16_t port = 0;
    auto const& digits = **text;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return failure_from(CURLUE_BAD_PORT_NUMBER);
    }
    return std::optional{port};
}

} // namespace

boost::system::result<CurlUrlParts, Failure> parse_with_curl(std::string const& text)
{
    CurlUrlHandle const handle{curl_url()};
    if (!handle) {
        return Failure{UrlErrorKind::Malformed, "out of memory"};
    }
    if (auto const code = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0); code != CURLUE_OK) {
        return failure_from(code);
    }
    auto const zone = get_part(handle.get(), CURLUPART_ZONEID, 0);
    if (!zone || *zone) {
        return Failure{UrlErrorKind::InvalidHost, "IPv6 zone identifiers are not allowed"};
    }

    CurlUrlParts parts;
    auto host = get_host(handle.get());
    if (!host) {
        return host.error();
    }
    parts.host = std::move(*host);
    auto const port = get_port(handle.get());
    if (!port) {
        return port.error();
    }
    parts.port = *port;
    auto path = get_part(handle.get(), CURLUPART_PATH, 0);
    if (!path) {
        return path.error();
    }
    parts.path = path->value_or("/");
    auto query = get_part(handle.get(), CURLUPART_QUERY, 0);
    if (!query) {
        return query.error();
    }
    parts.query = std::move(*query);
    return parts;
}

} // namespace corvantile::url::detail
