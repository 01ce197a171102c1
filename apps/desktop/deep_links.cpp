/*
 * Turns the links handed over by the framework into new-download dialogs. handle_deep_link reads
 * the payload with link_list, runs each text through parse_deep_link and opens a dialog for each
 * one that is accepted. parse_deep_link has two kinds of empty outcome: nothing at all for a
 * foreign link, and an AddDownloadLink without an address when the action is right but no usable
 * address follows.
 */
#include "apps/desktop/deep_links.hpp"

#include "apps/desktop/download_dialog.hpp"
#include "core/url/percent_encoding.hpp"
#include "types/unicode.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace corvantile::desktop {

namespace {

auto constexpr UrlParameter = std::string_view{"url="};

// The value of the first parameter that begins with "url=", still encoded.
std::optional<std::string_view> url_parameter(std::string_view query)
{
    for (;;) {
        // For "a=1&url=x%20y" the first round sees "a=1" and drops it with its "&"; the second
        // finds no "&", takes the rest and returns "x%20y". A bare "url=" returns an empty value,
        // not nothing.
        auto const end = query.find('&');
        auto const parameter = query.substr(0, end);
        if (parameter.starts_with(UrlParameter)) {
            return parameter.substr(UrlParameter.size());
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        query.remove_prefix(end + 1);
    }
}

// The payload as a list of link texts; nothing when it is anything else.
std::optional<std::vector<std::string>> link_list(std::string_view payload_json)
{
    // With exceptions off, malformed text gives a discarded value, which is not an array and so
    // fails the next check.
    auto const payload = nlohmann::json::parse(payload_json, nullptr, false);
    if (!payload.is_array()) {
        return std::nullopt;
    }
    auto links = std::vector<std::string>{};
    for (auto const& element : payload) {
        // One element that is not a string rejects the whole list, so none of its links opens a
        // dialog.
        if (!element.is_string()) {
            return std::nullopt;
        }
        links.push_back(element.get<std::string>());
    }
    return links;
}

} // namespace

std::optional<AddDownloadLink> parse_deep_link(std::string_view link)
{
    if (!link.starts_with(DeepLinkPrefix)) {
        return std::nullopt;
    }
    auto const rest = link.substr(DeepLinkPrefix.size());
    if (!rest.starts_with(AddDownloadAction)) {
        return std::nullopt;
    }
    auto const question = rest.find('?');
    if (question == std::string_view::npos) {
        return AddDownloadLink{};
    }
    auto const value = url_parameter(rest.substr(question + 1));
    if (!value) {
        return AddDownloadLink{};
    }
    auto decoded = url::percent_decode(*value);
    // Checked after decoding, because "%FF" is plain ASCII until it becomes the byte 0xFF.
    if (!types::is_valid_utf8(decoded)) {
        return AddDownloadLink{};
    }
    return AddDownloadLink{std::move(decoded)};
}

void handle_deep_link(host::Host& app, std::string_view payload_json)
{
    auto const links = link_list(payload_json);
    if (!links) {
        return;
    }
    for (auto const& link : *links) {
        if (auto const parsed = parse_deep_link(link)) {
            // The result is dropped so that one failed dialog does not stop the links after it.
            [[maybe_unused]] auto const ignored = open_download_dialog(app, parsed->url);
        }
    }
}

} // namespace corvantile::desktop
