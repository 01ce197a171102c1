#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace corvantile::test {

// Streams made by ffmpeg for the readers' tests: four seconds of a generated test picture and tone, in one-second
// segments with a key frame at every boundary, small enough to be made in well under a second.
//
// Each is made on first use in a temporary folder that lives until the process ends. Throws std::runtime_error
// with ffmpeg's messages when ffmpeg fails; call ffmpeg_available() first and skip when it is not.

// Whether an executable "ffmpeg" is on the search path.
[[nodiscard]] bool ffmpeg_available();

// master.m3u8 with two renditions (160x120 and 80x60, each with the tone), stream_0/ and stream_1/ holding an
// index.m3u8 and MPEG-TS segments seg_0.ts to seg_3.ts.
[[nodiscard]] std::filesystem::path const& hls_stream_folder();

// manifest.mpd with one SegmentTemplate per Representation using plain $Number$ (no timeline): video
// Representations "0" (160x120) and "1" (80x60), audio "2"; init-{id}.m4s and chunk-{id}-{n}.m4s from 1.
[[nodiscard]] std::filesystem::path const& dash_stream_folder();

// Runs `program` with `arguments` (found on the search path, no shell), its output going to `log`; gives its exit
// status, or -1 when it could not be started or did not exit normally.
[[nodiscard]] int
run_program(std::string const& program, std::vector<std::string> const& arguments, std::filesystem::path const& log);

// The playlist's duration: the sum of its EXTINF durations.
[[nodiscard]] double playlist_seconds(std::filesystem::path const& playlist);

// The duration ffprobe reads from the whole file, or a negative number when it cannot; its output goes to `log`.
[[nodiscard]] double probed_seconds(std::filesystem::path const& file, std::filesystem::path const& log);

// How many children of this process named `name` are alive (zombies included: a child not reaped is a fault too).
[[nodiscard]] std::size_t children_named(std::string const& name);

} // namespace corvantile::test
