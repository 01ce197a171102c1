/*
 * Hands each structured GLib log message to the program's log. GLib calls write_record() with a
 * list of named fields; it picks out the domain, text and source position, and level_of() maps the
 * severity.
 */
#include "apps/desktop/program/gtk/glib_log.hpp"

#include "core/log/facade_bridge.hpp"

#include <glib.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace corvantile::desktop::gtk {

namespace {

log::Level level_of(GLogLevelFlags flags)
{
    // Tested as bits, worst first, because the flags can also carry bits that are no level.
    if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) {
        return log::Level::Error;
    }
    if ((flags & G_LOG_LEVEL_WARNING) != 0) {
        return log::Level::Warn;
    }
    if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) {
        return log::Level::Info;
    }
    return log::Level::Debug;
}

GLogWriterOutput write_record(GLogLevelFlags flags, GLogField const* fields, gsize count, gpointer /*data*/)
{
    auto record = log::FacadeRecord{level_of(flags), "glib", {}, std::nullopt, std::nullopt, std::nullopt};
    for (auto const& field : std::span{fields, count}) {
        // A negative length marks a nul-terminated string; otherwise the value need not end in a
        // nul and the length counts.
        auto const value = field.length < 0 ? std::string_view{static_cast<char const*>(field.value)}
                                            : std::string_view{static_cast<char const*>(field.value),
                                                               static_cast<std::size_t>(field.length)};
        auto const key = std::string_view{field.key};
        if (key == "GLIB_DOMAIN") {
            record.target = value;
        } else if (key == "MESSAGE") {
            record.text = value;
        } else if (key == "CODE_FILE") {
            record.file = value;
        } else if (key == "CODE_LINE") {
            // The line number arrives as text; if it does not parse, the record goes without one.
            auto line = std::uint32_t{0};
            if (std::from_chars(value.data(), value.data() + value.size(), line).ec == std::errc{}) {
                record.line = line;
            }
        } else if (key == "CODE_FUNC") {
            record.module_path = value;
        }
    }
    log::log_facade_record(record);
    // Handled, so GLib does not fall back to its own writer.
    return G_LOG_WRITER_HANDLED;
}

} // namespace

void route_glib_log()
{
    g_log_set_writer_func(write_record, nullptr, nullptr);
}

} // namespace corvantile::desktop::gtk
