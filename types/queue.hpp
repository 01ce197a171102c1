#pragma once

#include "types/enum_table.hpp"
#include "types/time.hpp"
#include "types/time_of_day.hpp"
#include "types/uuid.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::types {

// Queue, QueueOptions, Schedule, Weekday and PostAction: named groups of downloads.
//
// Plain values without behaviour: the queue registry, queue starts and the scheduler act on them. JSON
// forms: queue_json.hpp.

enum class Weekday
{
    Mon,
    Tue,
    Wed,
    Thu,
    Fri,
    Sat,
    Sun,
};

struct WeekdayRow
{
    Weekday value;
    std::string_view word;      // the only written form
    std::string_view long_word; // also accepted when reading
    std::string_view name;      // log name
};

template<>
struct EnumTable<Weekday>
{
    static auto constexpr rows = std::array{
        WeekdayRow{Weekday::Mon, "mon", "monday", "Mon"},    WeekdayRow{Weekday::Tue, "tue", "tuesday", "Tue"},
        WeekdayRow{Weekday::Wed, "wed", "wednesday", "Wed"}, WeekdayRow{Weekday::Thu, "thu", "thursday", "Thu"},
        WeekdayRow{Weekday::Fri, "fri", "friday", "Fri"},    WeekdayRow{Weekday::Sat, "sat", "saturday", "Sat"},
        WeekdayRow{Weekday::Sun, "sun", "sunday", "Sun"},
    };
};

struct Schedule
{
    bool enabled = false;
    std::optional<TimeOfDay> start_time; // local time of day
    std::optional<TimeOfDay> stop_time;
    std::vector<Weekday> days; // in the order given, repeats kept; empty means never

    friend bool operator==(Schedule const&, Schedule const&) = default;
};

enum class PostActionKind
{
    None,
    Shutdown,
    Sleep,
    Hibernate,
    Notify,
    RunCommand,
};

template<>
struct EnumTable<PostActionKind>
{
    static auto constexpr rows = std::array{
        EnumRow<PostActionKind>{PostActionKind::None, "none", "None"},
        EnumRow<PostActionKind>{PostActionKind::Shutdown, "shutdown", "Shutdown"},
        EnumRow<PostActionKind>{PostActionKind::Sleep, "sleep", "Sleep"},
        EnumRow<PostActionKind>{PostActionKind::Hibernate, "hibernate", "Hibernate"},
        EnumRow<PostActionKind>{PostActionKind::Notify, "notify", "Notify"},
        // One word, the variant's name in lower case: "runcommand", never "run_command".
        EnumRow<PostActionKind>{PostActionKind::RunCommand, "runcommand", "RunCommand"},
    };
};

// What happens when a queue has finished; only RunCommand carries a text, the command line.
struct PostAction
{
    PostActionKind kind = PostActionKind::None;
    std::string command; // empty unless kind is RunCommand

    [[nodiscard]] static PostAction run_command(std::string command)
    {
        return PostAction{PostActionKind::RunCommand, std::move(command)};
    }

    friend bool operator==(PostAction const&, PostAction const&) = default;
};

struct Queue
{
    Uuid id{};
    std::string name;
    std::string color;
    std::optional<std::string> icon;
    std::uint32_t max_concurrent = 0;
    std::optional<std::uint64_t> speed_limit; // bytes per second
    std::optional<std::uint32_t> segment_count;
    std::optional<Schedule> schedule;
    PostAction post_action;
    UtcTime created_at;

    friend bool operator==(Queue const&, Queue const&) = default;
};

// The optional values with which commands create or change a queue; none means "not given".
struct QueueOptions
{
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<std::string> icon;
    std::optional<std::uint32_t> max_concurrent;
    std::optional<std::uint64_t> speed_limit;
    std::optional<std::uint32_t> segment_count;
    std::optional<Schedule> schedule;
    std::optional<PostAction> post_action;

    friend bool operator==(QueueOptions const&, QueueOptions const&) = default;
};

inline auto constexpr DefaultQueueName = std::string_view{"Default"};
inline auto constexpr DefaultQueueColor = std::string_view{"#49ab84"};
inline auto constexpr DefaultQueueMaxConcurrent = std::uint32_t{4};

// The built-in queue (nil id, "Default", "#49ab84", four at a time, nothing else) created at `created_at`.
[[nodiscard]] Queue default_queue(UtcTime created_at);

// The log form, e.g. QueueOptions { name: Some("Night"), color: None, ..., schedule: Some(Schedule { enabled:
// true, start_time: Some(09:00:00), stop_time: None, days: [Mon, Fri] }), post_action: Some(RunCommand("x")) }.
[[nodiscard]] std::string queue_options_debug(QueueOptions const& options);

} // namespace corvantile::types
