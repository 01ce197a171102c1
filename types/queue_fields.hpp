#pragma once

#include "types/queue.hpp"
#include "types/record_fields.hpp"

namespace corvantile::types {

// The fields of Schedule, Queue and QueueOptions, in declared order: the key order of the direct JSON
// form and of the log form, and the element order of the array form.

template<>
struct RecordFields<Schedule>
{
    static auto constexpr name = std::string_view{"Schedule"};
    static auto constexpr fields = std::tuple{
        field("enabled", &Schedule::enabled),
        field("start_time", &Schedule::start_time),
        field("stop_time", &Schedule::stop_time),
        field("days", &Schedule::days),
    };
};

template<>
struct RecordFields<Queue>
{
    static auto constexpr name = std::string_view{"Queue"};
    static auto constexpr fields = std::tuple{
        field("id", &Queue::id),
        field("name", &Queue::name),
        field("color", &Queue::color),
        field("icon", &Queue::icon),
        field("max_concurrent", &Queue::max_concurrent),
        field("speed_limit", &Queue::speed_limit),
        field("segment_count", &Queue::segment_count),
        field("schedule", &Queue::schedule),
        field("post_action", &Queue::post_action),
        field("created_at", &Queue::created_at),
    };
};

template<>
struct RecordFields<QueueOptions>
{
    static auto constexpr name = std::string_view{"QueueOptions"};
    static auto constexpr fields = std::tuple{
        field("name", &QueueOptions::name),
        field("color", &QueueOptions::color),
        field("icon", &QueueOptions::icon),
        field("max_concurrent", &QueueOptions::max_concurrent),
        field("speed_limit", &QueueOptions::speed_limit),
        field("segment_count", &QueueOptions::segment_count),
        field("schedule", &QueueOptions::schedule),
        field("post_action", &QueueOptions::post_action),
    };
};

} // namespace corvantile::types
