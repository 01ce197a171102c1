#pragma once

// The program's configuration: who it is, its one window and the interface it shows. Compiled in; nothing of it
// is read from disk or changes while the program runs.

#include "apps/desktop/host/windows.hpp"
#include "apps/desktop/program/assets/asset_table.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace corvantile::desktop::gtk {

struct WindowConfiguration
{
    std::string_view label = host::MainWindowLabel;
    std::string_view title = "Corvantile Downloader";
    int width = 1200; // logical pixels, at start
    int height = 800;
    int min_width = 900; // never smaller, also without a window manager
    int min_height = 600;
};

struct AppConfiguration
{
    std::string_view product_name = "Corvantile Downloader";
    std::string_view version = CV_APP_VERSION;
    std::array<std::uint64_t, 3> version_numbers{};            // major, minor, patch of `version`
    std::string_view identifier = "com.corvantile.downloader"; // the application id on the session bus
    std::string_view package_name = "corvantile-downloader";   // the program's name, and WebDriver's browserName
    std::string_view description = "Corvantile Downloader Desktop Application";
    std::string_view scheme = "corvantile"; // the interface's own scheme
    std::string_view page_address = "corvantile://app/index.html";
    std::string_view page_origin = "corvantile://app/";
    WindowConfiguration window;
    host::assets::AssetTable page_files;
    bool devtools = false; // the web inspector, in builds for development
};

[[nodiscard]] AppConfiguration build_app_configuration(host::assets::AssetTable page_files);

} // namespace corvantile::desktop::gtk
