/*
 * Builds the canned answers of the test server. Static factories fill a ResourceSpec with status,
 * body and content type, and chained setters then adjust that spec in place. The setters only
 * store values; the session interprets them when it answers a request. The body-carrying factories
 * all end in shared(), which keeps the body pointer from ever being null. The two free functions
 * turn credentials into header text and file names into media types.
 */
#include "tests/support/http_test_server_resource.hpp"

#include "tests/support/http_test_server_files.hpp"

#include <boost/beast/http/status.hpp>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace corvantile::test {

// For user "user" and password "pass" the plain text has 9 bytes, so the buffer gets 4 * 3 + 1 =
// 13 characters and the result is "Basic dXNlcjpwYXNz".
std::string basic_authorization(BasicCredentials const& credentials)
{
    auto const plain = credentials.user + ':' + credentials.password;
    // EVP_EncodeBlock writes 4 characters per 3 bytes (rounded up) and a terminating NUL.
    auto encoded = std::string(4 * ((plain.size() + 2) / 3) + 1, '\0');
    auto const length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<unsigned char const*>(plain.data()), static_cast<int>(plain.size()));
    // The returned length leaves out the terminating NUL. Keeping that byte in the string would
    // make every comparison with a received header value fail.
    encoded.resize(static_cast<std::size_t>(length));
    return "Basic " + encoded;
}

std::string content_type_for(std::filesystem::path const& file)
{
    struct Entry
    {
        std::string_view extension;
        std::string_view type;
    };
    static auto constexpr Types = std::array{
        Entry{".m3u8", "application/vnd.apple.mpegurl"},
        Entry{".mpd", "application/dash+xml"},
        Entry{".ts", "video/mp2t"},
        Entry{".mp4", "video/mp4"},
        Entry{".m4s", "video/iso.segment"},
        Entry{".m4a", "audio/mp4"},
        Entry{".aac", "audio/aac"},
        Entry{".vtt", "text/vtt"},
        Entry{".html", "text/html; charset=utf-8"},
        Entry{".txt", "text/plain; charset=utf-8"},
        Entry{".json", "application/json"},
    };
    // The extension includes its dot, as the table entries do, and is only the last one:
    // "a.tar.gz" gives ".gz". A name without an extension gives an empty string, which matches no
    // entry.
    auto extension = file.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto const found =
        std::find_if(Types.begin(), Types.end(), [&](Entry const& entry) { return entry.extension == extension; });
    return std::string{found != Types.end() ? found->type : std::string_view{"application/octet-stream"}};
}

Resource Resource::bytes(std::string body, std::string content_type)
{
    return shared(std::make_shared<std::string const>(std::move(body)), std::move(content_type));
}

Resource Resource::shared(std::shared_ptr<std::string const> body, std::string content_type)
{
    auto resource = Resource{};
    // A null body becomes an empty string here, since the session dereferences the pointer without
    // a check.
    resource.spec_.body = body ? std::move(body) : std::make_shared<std::string const>();
    resource.spec_.content_type = std::move(content_type);
    return resource;
}

Resource Resource::file(std::filesystem::path const& file)
{
    auto body = read_whole_file(file);
    // The file is read while the test sets up its routes, so a missing file fails there and later
    // changes on disk do not affect the answer.
    if (!body) {
        throw std::runtime_error{"test server: cannot read " + file.string()};
    }
    return bytes(std::move(*body), content_type_for(file));
}

Resource Resource::status(unsigned status)
{
    namespace http = boost::beast::http;
    auto const reason = http::obsolete_reason(http::int_to_status(status));
    // The body repeats the status line text, for example "404 Not Found" and a newline for 404.
    auto resource = bytes(std::to_string(status) + ' ' + std::string{reason.data(), reason.size()} + '\n',
                          "text/plain; charset=utf-8");
    resource.spec_.status = status;
    // This matters for status(200), the one status for which the session would otherwise honour
    // Range.
    resource.spec_.ranges = false;
    if (status == 401) {
        resource.header("WWW-Authenticate", "Basic realm=\"corvantile-test\"");
    }
    return resource;
}

Resource Resource::redirect(std::string location, unsigned status)
{
    auto resource = Resource::status(status);
    resource.header("Location", std::move(location));
    return resource;
}

Resource& Resource::without_ranges()
{
    spec_.ranges = false;
    return *this;
}

Resource& Resource::chunked()
{
    spec_.chunked = true;
    return *this;
}

Resource& Resource::refuse_head()
{
    // The three HEAD setters write the same field, so the last one called wins.
    spec_.head = HeadAnswer::Refused;
    return *this;
}

Resource& Resource::head_without_length()
{
    spec_.head = HeadAnswer::WithoutLength;
    return *this;
}

Resource& Resource::head_reports_length(std::uint64_t length)
{
    spec_.head = HeadAnswer::ReportedLength;
    spec_.head_length = length;
    return *this;
}

Resource& Resource::stall_after(std::uint64_t bytes)
{
    // May be combined with close_after: the smaller limit takes effect, and the stall wins when
    // both are equal.
    spec_.stall_after = bytes;
    return *this;
}

Resource& Resource::close_after(std::uint64_t bytes)
{
    spec_.close_after = bytes;
    return *this;
}

Resource& Resource::slow(std::uint64_t bytes_per_second)
{
    // Zero switches pacing off again.
    spec_.bytes_per_second = bytes_per_second;
    return *this;
}

Resource& Resource::delay_headers(std::chrono::milliseconds delay)
{
    spec_.headers_delay = delay;
    return *this;
}

Resource& Resource::require_basic_auth(std::string user, std::string password)
{
    spec_.basic_auth = BasicCredentials{.user = std::move(user), .password = std::move(password)};
    return *this;
}

Resource& Resource::content_disposition(std::string value)
{
    return header("Content-Disposition", std::move(value));
}

Resource& Resource::set_cookie(std::string value)
{
    return header("Set-Cookie", std::move(value));
}

Resource& Resource::content_type(std::string value)
{
    // Replaces the earlier type, while header("Content-Type", ...) would add a second line beside
    // it. An empty value omits the header.
    spec_.content_type = std::move(value);
    return *this;
}

Resource& Resource::long_header(std::size_t bytes)
{
    spec_.long_header_bytes = bytes;
    return *this;
}

Resource& Resource::header(std::string name, std::string value)
{
    // Appends without looking for the name, so repeated calls give repeated header lines in call
    // order, as several cookies need.
    spec_.headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

} // namespace corvantile::test
