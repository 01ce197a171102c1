/*
 * Fills in what the configuration's defaults leave open, including the version's numbers, parsed
 * from its text.
 */
#include "apps/desktop/program/gtk/app_configuration.hpp"

#include <charconv>

namespace corvantile::desktop::gtk {

AppConfiguration build_app_configuration(host::assets::AssetTable page_files)
{
    auto configuration = AppConfiguration{};
    configuration.page_files = page_files;
#ifdef CV_DEVTOOLS
    configuration.devtools = true;
#endif
    auto const* cursor = configuration.version.data();
    auto const* const end = cursor + configuration.version.size();
    for (auto& number : configuration.version_numbers) {
        // For 1.4.2 this reads 1, skips the dot, reads 4, and so on; parts missing at the end stay
        // 0.
        cursor = std::from_chars(cursor, end, number).ptr;
        cursor += cursor < end ? 1 : 0; // the dot
    }
    return configuration;
}

} // namespace corvantile::desktop::gtk
