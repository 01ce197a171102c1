#include "core/naming/filename_folder.hpp"

#include <string_view>
#include <utility>

namespace corvantile::naming {

std::string filename_folder_key(std::filesystem::path const& folder)
{
    auto rest = std::string_view{folder.native()};
    auto key = std::string{};
    key.reserve(rest.size());
    // A leading "/" is a component of its own and keeps "/a" apart from "a"; no other component holds a "/", so
    // joining the components with "/" loses nothing.
    auto const absolute = !rest.empty() && rest.front() == '/';
    if (absolute) {
        key.push_back('/');
    }
    auto first = !absolute;
    auto joined_any = false;
    while (!rest.empty()) {
        auto const slash = rest.find('/');
        auto const part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        auto const was_first = std::exchange(first, false);
        if (part.empty() || (part == "." && !was_first)) {
            continue;
        }
        if (joined_any) {
            key.push_back('/');
        }
        key.append(part);
        joined_any = true;
    }
    return key;
}

} // namespace corvantile::naming
