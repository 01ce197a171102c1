#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvantile::http {

enum class Method
{
    Get,
    Head,
};

// User name and password for the Basic scheme. Sent only to the origin of the request's URL.
struct BasicAuth
{
    std::string user;
    std::string password;

    friend bool operator==(BasicAuth const&, BasicAuth const&) = default;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request. Header names must be tokens and values must not hold CR, LF or NUL; the client refuses the
// request before sending anything otherwise. A "Cookie" (or "Authorization") header here is treated like
// `basic_auth`: it is not sent to another origin after a redirect.
struct Request
{
    Method method = Method::Get;
    std::string url;
    HeaderList headers{};
    std::optional<BasicAuth> basic_auth{};
    // Nothing but https, for the request and every redirect: any other URL is refused before it is sent.
    bool https_only = false;
};

} // namespace corvantile::http
