#pragma once

#include "types/enum_table.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvantile::types {

// Settings, ProxySettings, TempStorageSettings and Theme: the user's preferences for the whole program.
//
// The back end holds exactly one Settings value while it runs and hands out copies. JSON forms:
// settings_json.hpp.

enum class Theme
{
    Light,
    Dark,
    System,
};

template<>
struct EnumTable<Theme>
{
    static auto constexpr rows = std::array{
        EnumRow<Theme>{Theme::Light, "light", "Light"},
        EnumRow<Theme>{Theme::Dark, "dark", "Dark"},
        EnumRow<Theme>{Theme::System, "system", "System"},
    };
};

struct ProxySettings
{
    // "none", "manual", or anything else (the empty text included) for the system's configuration.
    std::string mode;
    std::optional<std::string> http_proxy{};
    std::optional<std::string> https_proxy{};
    std::optional<std::string> no_proxy{}; // in the form of the NO_PROXY environment variable
    std::optional<std::string> username{};
    std::optional<std::string> password{};

    friend bool operator==(ProxySettings const&, ProxySettings const&) = default;
};

struct TempStorageSettings
{
    // "auto", "appdata", "destination" or "custom"; any other text counts as "auto".
    std::string mode;
    std::optional<std::filesystem::path> custom_path;

    friend bool operator==(TempStorageSettings const&, TempStorageSettings const&) = default;
};

struct Settings
{
    std::filesystem::path default_download_path;
    std::uint32_t max_concurrent_downloads = 4;
    std::uint32_t default_segments = 4;
    std::optional<std::uint64_t> global_speed_limit;
    Theme theme = Theme::System;
    bool dev_mode = false;
    bool minimize_to_tray = true;
    bool start_on_boot = false;
    std::uint16_t browser_integration_port = 7899;
    bool remember_last_path = true;
    std::uint32_t max_retries = 5;
    std::uint32_t retry_delay_seconds = 30;
    ProxySettings proxy;
    TempStorageSettings temp_storage;
    std::string language; // empty: the interface chooses
    std::optional<std::string> font;

    friend bool operator==(Settings const&, Settings const&) = default;
};

// The folder under the user's Downloads folder that new downloads go to by default.
inline auto constexpr DefaultDownloadFolderName = std::string_view{"Corvantile Downloader"};

// The mode of a ProxySettings object read without the key `mode`: "system". (The default record itself has
// an empty mode; the two differ on purpose.)
[[nodiscard]] std::string default_proxy_mode();

// The mode of a TempStorageSettings object read without the key `mode`: "auto".
[[nodiscard]] std::string default_temp_storage_mode();

// Mode "auto", no custom folder.
[[nodiscard]] TempStorageSettings default_temp_storage();

// The defaults, with the user's Downloads folder from the platform joined with "Corvantile Downloader",
// or "." alone when no Downloads folder is known.
[[nodiscard]] Settings default_settings();

// The same with the Downloads folder given (tests, or a caller that already knows it).
[[nodiscard]] Settings default_settings(std::optional<std::filesystem::path> const& downloads_folder);

} // namespace corvantile::types
