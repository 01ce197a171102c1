#pragma once

// The saved-login commands. The logins live only in the database; a change reaches downloads the next time one
// starts and looks its login up.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

// Every login, by domain in byte order.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> get_credentials(CommandContext const& context, NoArgs args);

// add_credential and update_credential alike: saves the login as read (inserted, or replacing the one with its
// id while that keeps its creation time) and answers the record as received.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> save_credential(CommandContext const& context,
                                                                            CredentialArgs args);

// Deleting an id that no login has is no error.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> delete_credential(CommandContext const& context,
                                                                              IdArgs args);

} // namespace corvantile::desktop
