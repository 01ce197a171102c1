/*
 * Looks up a file name's lower-cased extension in a small fixed table and falls back to
 * DefaultMimeType when there is no extension or no entry for it.
 */
#include "apps/desktop/program/assets/mime_types.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace corvantile::desktop::host::assets {
namespace {

auto constexpr MimeTypes = std::array<std::pair<std::string_view, std::string_view>, 9>{{
    {"css", "text/css"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    {"woff2", "font/woff2"},
}};

} // namespace

std::string_view mime_type_for(std::string_view file_name)
{
    // A dot counts only after the last slash: "/v1.2/LICENSE" has no extension and gets
    // DefaultMimeType.
    auto const last_slash = file_name.rfind('/');
    auto const base = last_slash == std::string_view::npos ? file_name : file_name.substr(last_slash + 1);
    auto const dot = base.rfind('.');
    if (dot == std::string_view::npos) {
        return DefaultMimeType;
    }
    // "app.min.JS" gives "js". The lambda takes an unsigned char because std::tolower is undefined
    // for negative values other than EOF.
    auto extension = std::string{base.substr(dot + 1)};
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto const found = std::ranges::find(MimeTypes, std::string_view{extension},
                                         &std::pair<std::string_view, std::string_view>::first);
    // The view returned refers to a string literal, so it stays valid after `extension` is gone.
    return found == MimeTypes.end() ? DefaultMimeType : found->second;
}

} // namespace corvantile::desktop::host::assets
