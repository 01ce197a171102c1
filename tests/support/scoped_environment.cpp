/*
 * Keeps an undo log of environment changes: the constructor sends each change through set, which
 * records the old value in saved_ before touching the variable, and the destructor replays the
 * log.
 */
#include "tests/support/scoped_environment.hpp"

#include <cstdlib>

namespace corvantile::test {

ScopedEnvironment::ScopedEnvironment(std::vector<std::pair<std::string, std::string>> const& values)
{
    for (auto const* name :
         {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"}) {
        set(name, std::nullopt);
    }
    for (auto const& [name, value] : values) {
        set(name, value);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Newest first, because a proxy variable given in values has two entries and the older one,
    // holding the machine's own setting, must be applied last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

void ScopedEnvironment::set(std::string const& name, std::optional<std::string> const& value)
{
    auto const* old = std::getenv(name.c_str());
    // Copied before the change below, since setenv and unsetenv may invalidate the pointer from
    // getenv.
    saved_.emplace_back(name, old ? std::optional<std::string>{old} : std::nullopt);
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

} // namespace corvantile::test
