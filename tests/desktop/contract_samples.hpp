#pragma once

#include "types/download.hpp"
#include "types/probe_result.hpp"
#include "types/queue.hpp"
#include "types/settings.hpp"
#include "types/site_credential.hpp"
#include "types/time.hpp"
#include "types/uuid.hpp"

#include <string_view>

namespace corvantile::test::contract {

// Fixed records for the interface's contract files: every identifier, time and size is a constant, so the files
// written from them never change unless a writer does. They cover the corners the interface must decode: a
// segment of unknown size, a queue whose finishing action is a command, every setting set, a used login.

inline auto constexpr DownloadIdText = std::string_view{"7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45"};
inline auto constexpr QueueIdText = std::string_view{"3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30"};
inline auto constexpr CredentialIdText = std::string_view{"0b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f"};

[[nodiscard]] types::Uuid uuid(std::string_view text);
[[nodiscard]] types::UtcTime utc(std::string_view text);

// A link just added to the default queue, size not yet known.
[[nodiscard]] types::Download queued_download();
// Half-way through two segments, after a redirect.
[[nodiscard]] types::Download downloading_download();
// Paused with one open-ended segment, with every optional field set but the size.
[[nodiscard]] types::Download unknown_size_download();
// A stream started from the media dialog.
[[nodiscard]] types::Download media_download();
[[nodiscard]] types::Download completed_download();

[[nodiscard]] types::Queue default_queue();
// Scheduled, with a speed limit, shutting down when done.
[[nodiscard]] types::Queue nightly_queue();
// Running a command when done, with a schedule that is off.
[[nodiscard]] types::Queue run_command_queue();

[[nodiscard]] types::Settings default_settings();
// Every setting away from its default, the proxy login included.
[[nodiscard]] types::Settings full_settings();

[[nodiscard]] types::SiteCredential credential();
[[nodiscard]] types::SiteCredential used_credential();

[[nodiscard]] types::ProbeResult probed_file();
[[nodiscard]] types::ProbeResult unprobed_link();

} // namespace corvantile::test::contract
