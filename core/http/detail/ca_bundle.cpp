/*
 * Builds one PEM text from the system's certificate bundle and an extra file. The extra file is
 * read first and its failure ends the call, while an unreadable system bundle counts as empty
 * text. The system path comes from a short-lived libcurl handle, with a fixed path as the default.
 */
#include "core/http/detail/ca_bundle.hpp"

#include "core/http/detail/curl_global.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/std.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace corvantile::http::detail {

namespace {

// Where Debian keeps the bundle, for a libcurl that cannot tell.
auto constexpr FallbackSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

std::filesystem::path system_bundle_path()
{
    // Must come before curl_easy_init(), which would otherwise run the global initialisation
    // itself, outside the once guard.
    init_curl_once();
    std::filesystem::path path = FallbackSystemBundle;
    if (auto* easy = curl_easy_init()) {
        char* built_in = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &built_in) == CURLE_OK && built_in != nullptr) {
            path = built_in;
        }
        curl_easy_cleanup(easy);
    }
    return path;
}

std::optional<std::string> read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(text).str();
}

} // namespace

Result<std::string> combined_ca_bundle(std::filesystem::path const& extra_file)
{
    auto extra = read_file(extra_file);
    if (!extra) {
        return Error{ErrorKind::Other, fmt::format("Cannot read CA file {}: {}", extra_file,
                                                   std::error_code(errno, std::generic_category()).message())};
    }
    // Without a readable system bundle only the extra authorities are trusted, which fails closed.
    auto bundle = read_file(system_bundle_path()).value_or(std::string{});
    // The newline keeps a system bundle without a final line break from joining its last END line
    // to the extra file's first BEGIN line.
    bundle.append("\n").append(*extra);
    return bundle;
}

} // namespace corvantile::http::detail
