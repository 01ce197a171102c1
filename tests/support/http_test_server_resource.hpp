#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::test {

struct BasicCredentials
{
    std::string user;
    std::string password;
};

// The header value a client sends for `credentials`: "Basic " and the base64 of "user:password".
[[nodiscard]] std::string basic_authorization(BasicCredentials const& credentials);

// The media type the test server gives a file with this name (by extension, case-insensitive);
// "application/octet-stream" when it does not know the extension.
[[nodiscard]] std::string content_type_for(std::filesystem::path const& file);

// What HEAD answers for a resource.
enum class HeadAnswer
{
    LikeGet,        // the GET headers without the body
    Refused,        // 405 with "Allow: GET"
    WithoutLength,  // the GET headers without Content-Length
    ReportedLength, // the GET headers with Content-Length set to ResourceSpec::head_length
};

// Everything the server needs to answer a request with a resource. Read through Resource::spec().
struct ResourceSpec
{
    unsigned status = 200;
    std::shared_ptr<std::string const> body; // never null
    std::string content_type;                // omitted when empty
    std::vector<std::pair<std::string, std::string>> headers;
    bool ranges = true;   // honour Range on GET and send "Accept-Ranges: bytes" (200 answers only)
    bool chunked = false; // no Content-Length: chunked transfer encoding, ranges ignored
    HeadAnswer head = HeadAnswer::LikeGet;
    std::uint64_t head_length = 0;
    std::optional<std::uint64_t> stall_after; // body bytes sent before the server goes silent
    std::optional<std::uint64_t> close_after; // body bytes sent before the server closes the connection
    std::uint64_t bytes_per_second = 0;       // 0: as fast as the connection takes it
    std::chrono::milliseconds headers_delay{0};
    std::optional<BasicCredentials> basic_auth;
    std::size_t long_header_bytes = 0; // 0: none; see Resource::long_header
};

// Resource: what the test server answers for one path (or what a hook scripts for one request), named after
// behaviour and composed by chaining:
//
//   server.serve("/file.bin", Resource::bytes(data).without_ranges().slow(64 * 1024));
//   server.serve("/old", Resource::redirect("/file.bin", 301));
//   server.serve("/secret", Resource::bytes("ok").require_basic_auth("user", "pass"));
//
// Body bytes are shared, never copied per request. The behaviours stall_after, close_after and slow count the
// body bytes of one answer (after range selection), so they apply to partial answers too.
class Resource
{
public:
    // 200 with this body.
    [[nodiscard]] static Resource bytes(std::string body, std::string content_type = "application/octet-stream");
    [[nodiscard]] static Resource shared(std::shared_ptr<std::string const> body,
                                         std::string content_type = "application/octet-stream");
    // 200 with the file's content, read now, and the content type of its extension. Throws std::runtime_error
    // when the file cannot be read.
    [[nodiscard]] static Resource file(std::filesystem::path const& file);
    // An explicit status with a short text body; 401 comes with a Basic WWW-Authenticate challenge.
    [[nodiscard]] static Resource status(unsigned status);
    // A redirect to `location`, sent verbatim (relative or absolute); 301, 302, 303, 307 or 308.
    [[nodiscard]] static Resource redirect(std::string location, unsigned status = 302);

    Resource& without_ranges();
    Resource& chunked();
    Resource& refuse_head();
    Resource& head_without_length();
    Resource& head_reports_length(std::uint64_t length);
    // Headers and `bytes` body bytes, then nothing until the client goes or the server stops.
    Resource& stall_after(std::uint64_t bytes);
    // Headers and `bytes` body bytes, then the connection is closed although Content-Length promised more.
    Resource& close_after(std::uint64_t bytes);
    // Body paced at `bytes_per_second` for this answer, in slices of about 1/20 s.
    Resource& slow(std::uint64_t bytes_per_second);
    Resource& delay_headers(std::chrono::milliseconds delay);
    // 401 with a Basic challenge unless the request carries these credentials.
    Resource& require_basic_auth(std::string user, std::string password);
    Resource& content_disposition(std::string value);
    Resource& set_cookie(std::string value);
    Resource& content_type(std::string value);
    Resource& header(std::string name, std::string value);
    // One more header line, "X-Long: aaa...", of `bytes` bytes without its line end: longer than Beast writes a
    // field (64 KiB), so the answer is written by hand and its connection closed after it.
    Resource& long_header(std::size_t bytes);

    [[nodiscard]] ResourceSpec const& spec() const noexcept { return spec_; }

private:
    Resource() = default;

    ResourceSpec spec_;
};

} // namespace corvantile::test
