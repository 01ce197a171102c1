#include "apps/desktop/host/operations/opener_rule.hpp"

#include <fmt/format.h>

#include <regex>
#include <string>

namespace corvantile::desktop::host {

bool opener_allows(std::string_view target)
{
    static auto const allowed = std::regex{R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)"};
    return std::regex_search(target.begin(), target.end(), allowed);
}

CommandResult<void> check_opener_target(std::string_view target)
{
    if (opener_allows(target)) {
        return {};
    }
    return CommandError{fmt::format(
        "Opening {} is not allowed: only http(s) addresses, mailto: and tel: links are opened with the system",
        target)};
}

} // namespace corvantile::desktop::host
