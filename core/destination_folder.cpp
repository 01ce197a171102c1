// check_destination_folder: the one rule for the folders downloads are saved into.
//
// WHY ABSOLUTE ONLY
//   A relative folder ("", "relative/dir", "../../..") would be resolved against whatever folder the program was
//   started in, which the user neither sees nor chooses, and could differ from one start to the next. A NUL
//   character would silently end the path where the system reads it.

#include "core/core.hpp"

#include <fmt/core.h>

namespace corvantile::core {

types::Result<void> check_destination_folder(std::filesystem::path const& folder)
{
    auto const& text = folder.native();
    if (folder.is_absolute() && text.find('\0') == std::string::npos) {
        return {};
    }
    return types::CoreError{types::CoreError::InvalidOperation{fmt::format("not an absolute folder: \"{}\"", text)}};
}

} // namespace corvantile::core
