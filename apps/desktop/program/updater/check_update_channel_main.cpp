// cv-check-update-channel ENDPOINT PUBLIC_KEY: the build's check of its update channel (CV_UPDATE_ENDPOINT and
// CV_UPDATE_PUBLIC_KEY), through the functions the program reads the two values with. Prints the channel, or why
// there is none; fails naming the malformed value.

#include "apps/desktop/program/updater/update_settings.hpp"

#include <fmt/format.h>

#include <string_view>

int main(int argc, char** argv)
{
    using namespace corvantile::updater;
    if (argc != 3) {
        fmt::print(stderr, "usage: cv-check-update-channel ENDPOINT PUBLIC_KEY (either may be empty)\n");
        return 2;
    }
    auto const endpoint = std::string_view{argv[1]};
    auto const key = std::string_view{argv[2]};
    auto const well_formed = [](std::string_view setting, UpdateResult<void> const& checked) {
        if (!checked) {
            fmt::print(stderr, "{} is malformed: {}\n", setting, checked.error().message);
        }
        return checked.has_value();
    };
    auto const endpoint_good = well_formed("CV_UPDATE_ENDPOINT", check_update_values(endpoint, {}));
    auto const key_good = well_formed("CV_UPDATE_PUBLIC_KEY", check_update_values({}, key));
    if (!endpoint_good || !key_good) {
        return 1;
    }
    if (endpoint.empty() != key.empty()) {
        fmt::print("Updates: only one of CV_UPDATE_ENDPOINT and CV_UPDATE_PUBLIC_KEY is set, so updates stay off in "
                   "this build\n");
    } else if (endpoint.empty()) {
        fmt::print("{}\n", NotConfiguredMessage);
    } else {
        fmt::print("Updates: {}\n", endpoint);
    }
    return 0;
}
