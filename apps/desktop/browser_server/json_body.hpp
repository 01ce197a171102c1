#pragma once

#include "apps/desktop/browser_server/access_policy.hpp"
#include "apps/desktop/browser_server/route_reply.hpp"
#include "types/json/json_depth.hpp"
#include "types/json/json_error.hpp"

#include <fmt/format.h>

#include <string_view>
#include <variant>

namespace corvantile::desktop::browser {

template<class T>
using BodyReader = types::ReadResult<T> (*)(std::string_view body);

// The request's JSON body read as T, or the refusal that answers it before any handler runs: 415 for a body that
// is not declared JSON, 400 for one that is not well-formed JSON or nests deeper than types::json::MaxJsonNesting
// (checked before it is parsed), 422 for JSON that does not fit the record. The refusal names the reader's message and
// where it found the fault.
template<class T>
[[nodiscard]] std::variant<T, RouteReply> read_json_body(RouteRequest const& request, BodyReader<T> reader)
{
    if (!is_json_content_type(request.content_type)) {
        return text_reply(415, "Expected a JSON body (Content-Type: application/json)");
    }
    if (types::json::nests_deeper_than(request.body, types::json::MaxJsonNesting)) {
        return text_reply(400, fmt::format("The body is not valid JSON: arrays and objects nest deeper than {}",
                                           types::json::MaxJsonNesting));
    }
    auto read = reader(request.body);
    if (read) {
        return std::move(*read);
    }
    auto const& error = read.error();
    if (error.kind == types::ReadErrorKind::Syntax) {
        return text_reply(400, fmt::format("The body is not valid JSON: {}", error.message));
    }
    auto const where = error.path.empty() ? std::string{} : fmt::format("{}: ", error.path);
    return text_reply(422, fmt::format("The body does not fit the request: {}{}", where, error.message));
}

} // namespace corvantile::desktop::browser
