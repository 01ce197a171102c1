/*
 * Learns a download's size, final URL and range support by a HEAD and, when that is not enough, a
 * GET for a single byte. probe_transfer writes the size and URL into the download as it goes and
 * returns the range support. Failures weigh differently: a HEAD that cannot be sent ends in an
 * error, while a failed GET keeps what the HEAD taught. The size is filled in only when absent, so
 * one known earlier stays. reason_phrase and status_line_text turn a status code into text for the
 * log.
 */
#include "core/engine/transfer_probe.hpp"

#include "core/engine/download_task_log.hpp"
#include "core/engine/range_headers.hpp"
#include "core/engine/stoppable.hpp"
#include "core/log/log.hpp"
#include "core/url/url.hpp"

#include <fmt/core.h>

#include <array>
#include <string_view>
#include <utility>

namespace corvantile::engine {

namespace {

struct ReasonPhrase
{
    unsigned status;
    std::string_view text;
};

// reason_phrase searches this from front to back; no code appears twice, so the order does not
// affect the result.
auto constexpr ReasonPhrases = std::array{
    ReasonPhrase{100, "Continue"},
    ReasonPhrase{101, "Switching Protocols"},
    ReasonPhrase{200, "OK"},
    ReasonPhrase{201, "Created"},
    ReasonPhrase{202, "Accepted"},
    ReasonPhrase{203, "Non-Authoritative Information"},
    ReasonPhrase{204, "No Content"},
    ReasonPhrase{205, "Reset Content"},
    ReasonPhrase{206, "Partial Content"},
    ReasonPhrase{300, "Multiple Choices"},
    ReasonPhrase{301, "Moved Permanently"},
    ReasonPhrase{302, "Found"},
    ReasonPhrase{303, "See Other"},
    ReasonPhrase{304, "Not Modified"},
    ReasonPhrase{307, "Temporary Redirect"},
    ReasonPhrase{308, "Permanent Redirect"},
    ReasonPhrase{400, "Bad Request"},
    ReasonPhrase{401, "Unauthorized"},
    ReasonPhrase{403, "Forbidden"},
    ReasonPhrase{404, "Not Found"},
    ReasonPhrase{405, "Method Not Allowed"},
    ReasonPhrase{406, "Not Acceptable"},
    ReasonPhrase{408, "Request Timeout"},
    ReasonPhrase{409, "Conflict"},
    ReasonPhrase{410, "Gone"},
    ReasonPhrase{411, "Length Required"},
    ReasonPhrase{412, "Precondition Failed"},
    ReasonPhrase{413, "Payload Too Large"},
    ReasonPhrase{414, "URI Too Long"},
    ReasonPhrase{415, "Unsupported Media Type"},
    ReasonPhrase{416, "Range Not Satisfiable"},
    ReasonPhrase{417, "Expectation Failed"},
    ReasonPhrase{429, "Too Many Requests"},
    ReasonPhrase{500, "Internal Server Error"},
    ReasonPhrase{501, "Not Implemented"},
    ReasonPhrase{502, "Bad Gateway"},
    ReasonPhrase{503, "Service Unavailable"},
    ReasonPhrase{504, "Gateway Timeout"},
    ReasonPhrase{505, "HTTP Version Not Supported"},
};

bool is_success(unsigned status) noexcept
{
    return status >= 200 && status <= 299;
}

// An answer from download.url itself leaves final_url as it was, so a download that was never
// redirected does not gain one here.
void note_final_url(types::Download& download, std::string const& answered)
{
    if (answered != download.url) {
        download.final_url = answered;
    }
}

} // namespace

std::string_view reason_phrase(unsigned status) noexcept
{
    for (auto const& phrase : ReasonPhrases) {
        if (phrase.status == status) {
            return phrase.text;
        }
    }
    return "<unknown status code>";
}

std::string status_line_text(unsigned status)
{
    return fmt::format("{} {}", status, reason_phrase(status));
}

boost::asio::awaitable<types::Result<bool>> probe_transfer(types::Download& download,
                                                           http::Client const& client,
                                                           RequestAuth const& auth,
                                                           DownloadControl const& control)
{
    auto head = http::Request{};
    head.method = http::Method::Head;
    head.url = download.final_url.value_or(download.url);
    auth.apply(head);
    auto sent = co_await send_unless_stopped(client, std::move(head), control);
    // A stop gives plain false, the same value as a server without ranges, so the caller has to
    // look at `control` to tell them apart.
    if (!sent) {
        co_return false;
    }
    if (!*sent) {
        co_return types::CoreError{types::CoreError::Network{sent->error().message}};
    }
    auto ranges = false;
    auto head_answered = false;
    {
        auto const& answer = sent->value();
        // Noted before the status is judged, so even after an error status the GET below starts
        // from the URL where the HEAD ended.
        note_final_url(download, answer.final_url());
        auto const status = answer.status();
        if (status == 401 || status == 403) {
            co_return types::CoreError{types::CoreError::AuthRequired{url_host(answer.final_url()).value_or("unknown"),
                                                                      answer.final_url(),
                                                                      static_cast<std::uint16_t>(status)}};
        }
        if (is_success(status)) {
            head_answered = true;
            ranges = accepts_byte_ranges(answer.headers());
            if (!download.size) {
                download.size = content_length(answer.headers());
            }
        }
    }
    // Lets go of the HEAD answer before the GET is sent. The block above ends the life of the
    // reference into it first.
    sent.reset();
    // A HEAD refused or answered with an error page says nothing about ranges, so the ranged GET asks even when
    // the size is known from the link probe.
    if (download.size && head_answered) {
        co_return ranges;
    }

    auto const probe_url = download.final_url.value_or(download.url);
    CV_LOG_INFO(DownloadTaskLogTarget, "HEAD didn't return Content-Length, trying partial GET on {}",
                url::redacted_link(probe_url));
    auto get = http::Request{};
    get.url = probe_url;
    // One byte is enough: a server that serves ranges answers 206 with a header such as "bytes
    // 0-0/5000", which gives the total of 5000 without sending the file.
    get.headers.emplace_back("Range", "bytes=0-0");
    auth.apply(get);
    auto got = co_await send_unless_stopped(client, std::move(get), control);
    // A stop during the GET still returns what the HEAD said about ranges.
    if (!got) {
        co_return ranges;
    }
    if (!*got) {
        CV_LOG_WARN(DownloadTaskLogTarget, "Partial GET probe failed: {} - continuing without size info",
                    got->error().message);
        co_return ranges;
    }
    // The body is never read: dropping the answer ends the request.
    auto const& answer = got->value();
    auto const status = answer.status();
    CV_LOG_INFO(DownloadTaskLogTarget, "Partial GET status: {}", status_line_text(status));
    if (status == 206) {
        // A 206 shows that ranges work even if the HEAD did not announce them. The size is taken
        // from Content-Range because the Content-Length of a partial answer counts only the part
        // sent.
        ranges = true;
        // The header is text from the server, so it is logged only when it is all visible ASCII;
        // the total below is read either way.
        if (auto const range = answer.headers().get("Content-Range"); range && is_visible_ascii(*range)) {
            CV_LOG_INFO(DownloadTaskLogTarget, "Content-Range: {}", *range);
        }
        if (auto const total = content_range_total(answer.headers()); total && !download.size) {
            download.size = total;
            CV_LOG_INFO(DownloadTaskLogTarget, "Got size from Content-Range: {} bytes", *total);
        }
    } else if (status == 200) {
        // A 200 means the server ignored the Range header, which overrules a HEAD that announced
        // ranges. Content-Length then describes the whole file and can serve as the size.
        ranges = false;
        if (auto const length = content_length(answer.headers()); length && !download.size) {
            download.size = length;
            CV_LOG_INFO(DownloadTaskLogTarget, "Got size from full GET response: {} bytes", *length);
        }
    }
    // An error status leaves the URL alone, and `ranges` keeps the value from the HEAD, so an
    // error page does not change the plan.
    if (is_success(status)) {
        note_final_url(download, answer.final_url());
    }
    co_return ranges;
}

} // namespace corvantile::engine
