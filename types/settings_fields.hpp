/*
 * Gives the JSON code one table per settings record, each row pairing a key with a pointer to the
 * member it stands for. A third argument is a function that supplies the value when the key is
 * absent. A key without one must be present, unless its member is optional.
 */
#pragma once

#include "types/record_fields.hpp"
#include "types/settings.hpp"

namespace corvantile::types {

// The fields of ProxySettings, TempStorageSettings and Settings, in declared order: the key order of the
// JSON form and the element order of the array form.

template<>
struct RecordFields<ProxySettings>
{
    static auto constexpr name = std::string_view{"ProxySettings"};
    // The default goes in as a function, not a value, so the constexpr tuple holds no std::string.
    static auto constexpr fields = std::tuple{
        field("mode", &ProxySettings::mode, default_proxy_mode),
        field("http_proxy", &ProxySettings::http_proxy),
        field("https_proxy", &ProxySettings::https_proxy),
        field("no_proxy", &ProxySettings::no_proxy),
        field("username", &ProxySettings::username),
        field("password", &ProxySettings::password),
    };
};

template<>
struct RecordFields<TempStorageSettings>
{
    static auto constexpr name = std::string_view{"TempStorageSettings"};
    // custom_path is an optional member, so an object without that key still reads.
    static auto constexpr fields = std::tuple{
        field("mode", &TempStorageSettings::mode, default_temp_storage_mode),
        field("custom_path", &TempStorageSettings::custom_path),
    };
};

template<>
struct RecordFields<Settings>
{
    static auto constexpr name = std::string_view{"Settings"};
    // The initialisers in Settings do not stand in for missing keys: an object without
    // max_concurrent_downloads fails to read rather than getting 4. Moving a row changes the key
    // order of the JSON text and the element order of the array form.
    static auto constexpr fields = std::tuple{
        field("default_download_path", &Settings::default_download_path),
        field("max_concurrent_downloads", &Settings::max_concurrent_downloads),
        field("default_segments", &Settings::default_segments),
        field("global_speed_limit", &Settings::global_speed_limit),
        field("theme", &Settings::theme),
        field("dev_mode", &Settings::dev_mode),
        field("minimize_to_tray", &Settings::minimize_to_tray),
        field("start_on_boot", &Settings::start_on_boot),
        field("browser_integration_port", &Settings::browser_integration_port),
        field("remember_last_path", &Settings::remember_last_path),
        field("max_retries", &Settings::max_retries),
        field("retry_delay_seconds", &Settings::retry_delay_seconds),
        // Absent `proxy` is the default record (mode empty), unlike an object without `mode` ("system").
        field("proxy", &Settings::proxy, [] { return ProxySettings{}; }),
        field("temp_storage", &Settings::temp_storage, default_temp_storage),
        field("language", &Settings::language, [] { return std::string{}; }),
        field("font", &Settings::font),
    };
};

} // namespace corvantile::types
