/*
 * Finds out a link's file name, size, type and range support without downloading the file. A HEAD
 * request goes first; when it yields no length, a GET for a single byte follows, sent to the
 * address where the HEAD ended. Both answers are gathered in one set of findings, from which the
 * file name is worked out last. An error status fails the probe only if no later answer cleared
 * it, while a 401 or 403 to the HEAD ends it early with a successful result that asks for
 * authentication.
 */
#include "core/link_probe.hpp"

#include "core/core.hpp"
#include "core/core_parts.hpp"

#include "core/engine/range_headers.hpp"
#include "core/engine/transfer_probe.hpp"
#include "core/log/log.hpp"
#include "core/naming/content_disposition.hpp"
#include "core/naming/content_type_extension.hpp"
#include "core/naming/file_naming.hpp"
#include "types/unicode.hpp"

#include <fmt/core.h>

#include <optional>
#include <string>
#include <utility>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::engine::manager"};
// A full answer this short is more likely a placeholder or a dynamic page than the file: its length is no size.
auto constexpr MinFullGetLengthBytes = std::uint64_t{1024};

// What the answers have told so far.
struct Findings
{
    // Still empty after the HEAD, this is what triggers the GET.
    std::optional<std::uint64_t> size;
    bool ranges = false;
    std::optional<std::string> content_type;
    std::optional<std::string> content_disposition;
};

bool is_success(unsigned status) noexcept
{
    return status >= 200 && status <= 299;
}

// An answer that says the resource cannot be had. A 416 is not one: it answers the range, and its
// Content-Range total is the resource's length.
bool is_refusal(unsigned status) noexcept
{
    return status >= 400 && status != 416;
}

types::CoreError refused(unsigned status)
{
    CV_LOG_INFO(LogTarget, "URL answered HTTP {}", engine::status_line_text(status));
    return types::CoreError{
        types::CoreError::Server{static_cast<std::uint16_t>(status), std::string{engine::reason_phrase(status)}}};
}

// A value already found is kept, so the HEAD's header wins over the GET's.
void fill_if_missing(std::optional<std::string>& target, http::Headers const& headers, std::string_view name)
{
    if (!target) {
        if (auto const value = engine::visible_header(headers, name)) {
            target = std::string{*value};
        }
    }
}

// A value that the naming code cannot read is not kept, which leaves the place open for the GET's
// header.
void fill_disposition_if_missing(std::optional<std::string>& target, http::Headers const& headers)
{
    if (!target) {
        if (auto const value = headers.get("Content-Disposition");
            value && naming::is_readable_content_disposition(*value)) {
            target = std::string{*value};
        }
    }
}

// Called for a 2xx answer only. Size and range support are assigned outright because nothing has
// been found before the HEAD.
void take_head_answer(Findings& findings, http::Headers const& headers)
{
    findings.size = engine::content_length(headers);
    fill_if_missing(findings.content_type, headers, "Content-Type");
    fill_disposition_if_missing(findings.content_disposition, headers);
    findings.ranges = engine::accepts_byte_ranges(headers);
}

void take_content_range(Findings& findings, http::Headers const& headers)
{
    auto const range = engine::visible_header(headers, "Content-Range");
    if (!range) {
        return;
    }
    CV_LOG_INFO(LogTarget, "Content-Range header: {}", *range);
    if (auto const total = engine::content_range_total(headers)) {
        // A known total also proves range support: "bytes 0-0/5000" sets the size to 5000 and
        // ranges to true.
        findings.size = total;
        findings.ranges = true;
        CV_LOG_INFO(LogTarget, "Got size from Content-Range: {} bytes", *total);
    }
}

void take_partial_get_answer(Findings& findings, unsigned status, http::Headers const& headers)
{
    if (status == 416) {
        // Only the total is taken from a 416, since its type and disposition would describe the
        // error body and not the file.
        take_content_range(findings, headers);
        return;
    }
    if (!is_success(status)) {
        return;
    }
    fill_disposition_if_missing(findings.content_disposition, headers);
    fill_if_missing(findings.content_type, headers, "Content-Type");
    take_content_range(findings, headers);
    if (status == 200) {
        // The limit itself is refused: a length of 1024 leaves the size as it was, 1025 is taken.
        if (auto const length = engine::content_length(headers); length && *length > MinFullGetLengthBytes) {
            findings.size = length;
            CV_LOG_INFO(LogTarget, "Got size from full GET Content-Length: {} bytes", *length);
        }
        // A 200 means the requested range was ignored. This must follow take_content_range(),
        // which may have set the flag, and it also overrules what the HEAD's headers claimed.
        findings.ranges = false;
        CV_LOG_INFO(LogTarget, "Server doesn't support Range requests (likely streaming/dynamic content)");
    } else if (status == 206) {
        findings.ranges = true;
    }
}

std::string name_from_link(url::Url const& link)
{
    return naming::filename_from_url(link).value_or(std::string{FallbackFilename});
}

// The name comes from the disposition if that gives more than white space, otherwise from the link
// the caller passed, not the redirected address. The content type only supplies an extension that
// is lacking; it never replaces one.
std::string probed_filename(Findings const& findings, url::Url const& link)
{
    auto name = std::optional<std::string>{};
    if (findings.content_disposition) {
        auto const candidate = naming::filename_from_content_disposition(*findings.content_disposition);
        if (candidate && !types::trim_white_space(*candidate).empty()) {
            name = naming::sanitize_filename(*candidate);
        }
    }
    auto filename = name ? std::move(*name) : name_from_link(link);
    if (naming::split_file_extension(filename).extension || !findings.content_type) {
        return filename;
    }
    auto const extension = naming::extension_for_content_type(naming::media_type_of(*findings.content_type));
    if (!extension) {
        return filename;
    }
    // Trailing dots and spaces go first so that the added extension follows the name directly:
    // "report. " with "pdf" becomes "report.pdf", not "report. .pdf".
    while (!filename.empty() && (filename.back() == '.' || filename.back() == ' ')) {
        filename.pop_back();
    }
    return fmt::format("{}.{}", filename, *extension);
}

} // namespace

boost::asio::awaitable<types::Result<types::ProbeResult>> probe_link(http::Client client, url::Url link)
{
    CV_LOG_INFO(LogTarget, "Probing URL: {}", link.redacted());
    auto result = types::ProbeResult{};
    result.url = link.href();

    auto findings = Findings{};
    // The last error status answered; a later success (a server that refuses HEAD but serves GET) clears it.
    auto refusal = std::optional<unsigned>{};
    {
        auto head = http::Request{};
        head.method = http::Method::Head;
        head.url = result.url;
        auto const answer = co_await client.send(std::move(head));
        if (!answer) {
            // Without any answer to the HEAD the probe fails here; a GET that fails later only
            // leaves the size unknown.
            co_return types::CoreError{types::CoreError::Network{answer.error().message}};
        }
        result.final_url = answer->final_url();
        auto const status = answer->status();
        if (status == 401 || status == 403) {
            CV_LOG_INFO(LogTarget, "URL requires authentication (HTTP {})", status);
            result.filename = name_from_link(link);
            result.requires_auth = true;
            co_return result;
        }
        if (is_success(status)) {
            take_head_answer(findings, answer->headers());
        } else if (is_refusal(status)) {
            // The status is remembered, not returned: the findings are still empty at this point,
            // so the GET always runs and may overturn it.
            refusal = status;
        }
    }

    if (!findings.size) {
        CV_LOG_INFO(LogTarget, "HEAD didn't return Content-Length, trying partial GET...");
        auto get = http::Request{};
        // The final URL was set from the HEAD's answer, so it is present here, and using it avoids
        // repeating the redirects.
        get.url = *result.final_url;
        get.headers.emplace_back("Range", "bytes=0-0");
        auto const answer = co_await client.send(std::move(get));
        if (!answer) {
            CV_LOG_INFO(LogTarget, "Partial GET failed (continuing without size): {}", answer.error().message);
        } else {
            CV_LOG_INFO(LogTarget, "Partial GET response status: {}", engine::status_line_text(answer->status()));
            take_partial_get_answer(findings, answer->status(), answer->headers());
            // The GET's answer replaces the HEAD's verdict either way: a 405 followed by a 206
            // succeeds. When the GET gets no answer, the HEAD's refusal stands.
            refusal = is_refusal(answer->status()) ? std::optional{answer->status()} : std::nullopt;
        }
    }
    if (refusal) {
        co_return refused(*refusal);
    }

    // The name must be worked out before the content type is moved out of the findings below.
    result.filename = probed_filename(findings, link);
    result.size = findings.size;
    result.content_type = std::move(findings.content_type);
    result.resumable = findings.ranges;
    co_return result;
}

boost::asio::awaitable<types::Result<types::ProbeResult>> Core::probe_url(url::Url link) const
{
    co_return co_await core::probe_link(*parts_->client, std::move(link));
}

} // namespace corvantile::core
