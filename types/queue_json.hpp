#pragma once

#include "types/json/json_error.hpp"
#include "types/queue.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace corvantile::types {

// The JSON forms of Queue, Schedule, PostAction and QueueOptions. Writing a queue cannot fail.
//
// A PostAction is one of the words "none", "shutdown", "sleep", "hibernate", "notify", or for RunCommand
// an object with the single key "runcommand" holding the command line. Weekdays are written "mon" ...
// "sun" and read, after full Unicode lower-casing, as those or "monday" ... "sunday" ("Invalid weekday:
// {}" with the lower-cased text otherwise).

// The direct form: one compact object in field order (command answers, /api/queues).
[[nodiscard]] std::string queue_to_json(Queue const& queue);

// A compact array of direct forms.
[[nodiscard]] std::string queues_to_json(std::vector<Queue> const& queues);

// The queue file's text: the direct form with two spaces of indentation per level and no final line feed.
[[nodiscard]] std::string queue_to_file_text(Queue const& queue);

// The value form, keys in ascending byte order at every level (the export document).
[[nodiscard]] nlohmann::json queue_to_value(Queue const& queue);

// The whole text of a queue file: a repeated key fails ("duplicate field `{}`"), and only JSON white space
// may stand around the object.
[[nodiscard]] ReadResult<Queue> queue_from_text(std::string_view text);

// One element of an import document's `queues` (the last of repeated keys counts).
[[nodiscard]] ReadResult<Queue> queue_from_value(nlohmann::json const& value);

// The parsed `options` argument of the queue commands; every key optional, null meaning not given.
[[nodiscard]] ReadResult<QueueOptions> queue_options_from_json(nlohmann::json const& value);

} // namespace corvantile::types
