#pragma once

#include <string>
#include <string_view>

namespace corvantile::desktop::browser {

inline auto constexpr JsonContentType = std::string_view{"application/json"};
inline auto constexpr TextContentType = std::string_view{"text/plain; charset=utf-8"};

// One request as the routes see it: the HTTP layer has read it whole and checked who sent it.
struct RouteRequest
{
    std::string method;
    std::string path; // the target without its query
    std::string content_type;
    std::string body;
};

// What a route answers; the HTTP layer adds the framing and the CORS headers.
struct RouteReply
{
    unsigned status = 200;
    std::string content_type;
    std::string body;
    std::string allow{}; // the methods of a path, for a 405 answer

    friend bool operator==(RouteReply const&, RouteReply const&) = default;
};

[[nodiscard]] inline RouteReply json_reply(std::string body)
{
    return RouteReply{200, std::string{JsonContentType}, std::move(body)};
}

[[nodiscard]] inline RouteReply text_reply(unsigned status, std::string body)
{
    return RouteReply{status, std::string{TextContentType}, std::move(body)};
}

} // namespace corvantile::desktop::browser
