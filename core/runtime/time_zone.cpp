/*
 * Converts UTC moments to local time through interchangeable offset sources: a constant, an ICU
 * zone or the C library. Each zone class supplies only utc_offset(), from which
 * TimeZone::local_time() derives the date and time of day. A failed ICU or C library lookup yields
 * offset zero, so the reading is then plain UTC.
 */
#include "core/runtime/time_zone.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <ctime>
#include <mutex>

namespace corvantile::runtime {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class FixedOffsetZone final : public TimeZone
{
public:
    explicit FixedOffsetZone(seconds offset)
        : offset_(offset)
    {}

    [[nodiscard]] seconds utc_offset(Clock::UtcTime /*at*/) const override { return offset_; }

private:
    seconds offset_;
};

class IcuZone final : public TimeZone
{
public:
    explicit IcuZone(std::unique_ptr<icu::TimeZone> zone)
        : zone_(std::move(zone))
    {}

    [[nodiscard]] seconds utc_offset(Clock::UtcTime at) const override
    {
        // floor rounds to the earlier millisecond before 1970 too: -0.5 ms becomes -1, where a
        // cast would give 0.
        auto const millis = std::chrono::floor<milliseconds>(at.time_since_epoch()).count();
        auto raw = std::int32_t{0};
        auto daylight = std::int32_t{0};
        auto status = U_ZERO_ERROR;
        {
            // ICU caches transitions inside the zone object on first use.
            std::lock_guard const lock(mutex_);
            // `false` says the date is UTC, not local wall time; the standard offset and the
            // daylight saving come back separately in milliseconds.
            zone_->getOffset(static_cast<UDate>(millis), false, raw, daylight, status);
        }
        if (U_FAILURE(status)) {
            return seconds{0};
        }
        // For example 3600000 + 3600000 ms gives 7200 s.
        return std::chrono::duration_cast<seconds>(milliseconds{raw + daylight});
    }

private:
    mutable std::mutex mutex_;
    std::unique_ptr<icu::TimeZone> zone_; // guarded by mutex_
};

class SystemZone final : public TimeZone
{
public:
    [[nodiscard]] seconds utc_offset(Clock::UtcTime at) const override
    {
        auto const moment = static_cast<std::time_t>(std::chrono::floor<seconds>(at.time_since_epoch()).count());
        ::tzset(); // the C library reads the zone again when it has changed
        auto local = std::tm{};
        if (::localtime_r(&moment, &local) == nullptr) {
            return seconds{0};
        }
        // tm_gmtoff counts seconds east of UTC and already includes daylight saving.
        return seconds{local.tm_gmtoff};
    }
};

} // namespace

LocalTime TimeZone::local_time(Clock::UtcTime at) const
{
    auto const offset = utc_offset(at);
    auto const local = std::chrono::local_time<Clock::Duration>{at.time_since_epoch() + offset};
    // At 23:30 UTC with offset +2 h, `local` is 01:30 of the next day: the floor gives that next
    // date and the remainder 1 h 30 min. Flooring also keeps the remainder non-negative before
    // 1970.
    auto const date = std::chrono::floor<std::chrono::days>(local);
    return LocalTime{date, local - date, offset};
}

std::shared_ptr<TimeZone const> fixed_offset_zone(seconds offset)
{
    return std::make_shared<FixedOffsetZone const>(offset);
}

std::shared_ptr<TimeZone const> named_time_zone(std::string_view name)
{
    auto const id = icu::UnicodeString::fromUTF8(icu::StringPiece{name.data(), static_cast<std::int32_t>(name.size())});
    auto zone = std::unique_ptr<icu::TimeZone>{icu::TimeZone::createTimeZone(id)};
    // ICU answers an unrecognised id with its unknown zone rather than null, so the comparison is
    // what detects a bad name.
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        return nullptr;
    }
    return std::make_shared<IcuZone const>(std::move(zone));
}

std::shared_ptr<TimeZone const> system_time_zone()
{
    // One instance can serve every caller because SystemZone has no members.
    static auto const zone = std::make_shared<SystemZone const>();
    return zone;
}

} // namespace corvantile::runtime
