#pragma once

// The commands that add downloads and look at links first: add_download (one link), add_downloads_batch (many
// links into one folder and queue), start_media_download (one detected stream) and probe_links.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

// A streaming link goes to the media start (its folder, queue and category are not even read); any other is
// added by the core, which applies the probed information before its first save.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> add_download(CommandContext const& context,
                                                                         AddDownloadArgs args);

// The links one after the other; one that the core refuses is logged and left out of the answer.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> add_downloads_batch(CommandContext const& context,
                                                                                AddDownloadsBatchArgs args);

// Only the protocols "hls" and "dash" are taken; both take the same road.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> start_media_download(CommandContext const& context,
                                                                                 StartMediaDownloadArgs args);

// One result per link, in order; a link that cannot be probed gives a failure entry, never a failed command.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> probe_links(CommandContext const& context,
                                                                        ProbeLinksArgs args);

} // namespace corvantile::desktop
