/*
 * Turns the identifier reader's result into a command result, keeping only the error's message.
 */
#include "apps/desktop/commands/identifier.hpp"

namespace corvantile::desktop {

CommandResult<types::Uuid> read_identifier(std::string_view text)
{
    auto id = types::parse_uuid(text);
    if (!id) {
        return CommandError{id.error().message};
    }
    return *id;
}

} // namespace corvantile::desktop
