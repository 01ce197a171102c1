/*
 * Makes real HLS and DASH streams by running ffmpeg, and offers helpers to measure media files and
 * to count child processes. Each stream function builds its argument list from shared source and
 * codec parts, runs ffmpeg once and keeps the folder for later calls. All external programs go
 * through run_program, which writes their output to a log; that log serves as the error message
 * for ffmpeg and as the answer for ffprobe.
 */
#include "tests/media/ffmpeg_streams.hpp"

#include "tests/support/sandbox.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

extern char** environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace corvantile::test {
namespace {

// The source both streams are cut from: four seconds, so every rendition has exactly four segments of one.
std::vector<std::string> source_arguments()
{
    return {"-hide_banner",
            "-loglevel",
            "error",
            "-nostdin",
            "-y",
            "-f",
            "lavfi",
            "-i",
            "testsrc=size=160x120:rate=10:duration=4",
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=440:sample_rate=16000:duration=4",
            "-filter_complex",
            "[0:v]split=2[big][tmp];[tmp]scale=80:60[small]"};
}

// Video and audio codecs with a key frame forced at every second, so that each segment starts with one.
std::vector<std::string> codec_arguments()
{
    return {"-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-b:v:0",
            "300k",
            "-b:v:1",
            "100k",
            "-g",
            "10",
            "-keyint_min",
            "10",
            "-sc_threshold",
            "0",
            "-force_key_frames",
            "expr:gte(t,n_forced*1)",
            "-c:a",
            "aac",
            "-b:a",
            "32k"};
}

// Keeps the parts in the order given. ffmpeg depends on it: inputs and filters come first, then
// the mapped streams and codecs, and the output path last.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    auto all = std::vector<std::string>{};
    for (auto const& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Gives an empty string when the file cannot be opened.
std::string read_log(std::filesystem::path const& log)
{
    auto stream = std::ifstream{log};
    return std::string{std::istreambuf_iterator<char>{stream}, std::istreambuf_iterator<char>{}};
}

void run_ffmpeg(std::vector<std::string> const& arguments, std::filesystem::path const& folder)
{
    auto const log = folder / "ffmpeg.log";
    if (auto const status = run_program("ffmpeg", arguments, log); status != 0) {
        throw std::runtime_error("ffmpeg exited with " + std::to_string(status) + ": " + read_log(log));
    }
}

// The tone is mapped twice because each entry of -var_stream_map needs an audio stream of its own:
// v:0,a:0 and v:1,a:1. ffmpeg replaces %v with the entry's index, which creates stream_0 and
// stream_1.
std::filesystem::path make_hls(std::filesystem::path const& folder)
{
    run_ffmpeg(joined({source_arguments(),
                       {"-map", "[big]", "-map", "[small]", "-map", "1:a", "-map", "1:a"},
                       codec_arguments(),
                       {"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_type", "mpegts",
                        "-master_pl_name", "master.m3u8", "-var_stream_map", "v:0,a:0 v:1,a:1", "-hls_segment_filename",
                        (folder / "stream_%v/seg_%d.ts").string(), (folder / "stream_%v/index.m3u8").string()}}),
               folder);
    return folder;
}

// The names use plain $Number$ because the segment code leaves padded forms such as $Number%05d$
// unexpanded. Turning the timeline off makes ffmpeg write a segment duration, from which the
// segments are counted.
std::filesystem::path make_dash(std::filesystem::path const& folder)
{
    run_ffmpeg(
        joined({source_arguments(),
                {"-map", "[big]", "-map", "[small]", "-map", "1:a"},
                codec_arguments(),
                {"-f", "dash", "-use_timeline", "0", "-use_template", "1", "-seg_duration", "1", "-init_seg_name",
                 "init-$RepresentationID$.m4s", "-media_seg_name", "chunk-$RepresentationID$-$Number$.m4s",
                 "-adaptation_sets", "id=0,streams=v id=1,streams=a", (folder / "manifest.mpd").string()}}),
        folder);
    return folder;
}

} // namespace

bool ffmpeg_available()
{
    auto const* path = std::getenv("PATH");
    auto rest = std::string_view{path != nullptr ? path : ""};
    while (!rest.empty()) {
        auto const end = rest.find(':');
        auto const folder = rest.substr(0, end);
        // Without the check for npos, end + 1 would wrap to 0 and the last entry would be searched
        // forever.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // An empty entry, as in "/a::/b", stands for the current directory.
        auto const candidate = std::filesystem::path{folder.empty() ? "." : folder} / "ffmpeg";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// The statics are set up once, in this order: the sandbox must exist before ffmpeg writes into it.
// If make_hls throws, the sandbox stays and the next call tries again in the same folder, where -y
// lets ffmpeg overwrite what is left.
std::filesystem::path const& hls_stream_folder()
{
    static Sandbox const sandbox;
    static auto const folder = make_hls(sandbox.path());
    return folder;
}

std::filesystem::path const& dash_stream_folder()
{
    static Sandbox const sandbox;
    static auto const folder = make_dash(sandbox.path());
    return folder;
}

int run_program(std::string const& program, std::vector<std::string> const& arguments, std::filesystem::path const& log)
{
    auto argv = std::vector<char*>{};
    auto owned = std::vector<std::string>{program};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    // Pointers are taken only once the vector is complete; growing it afterwards could move the
    // strings and leave argv dangling.
    for (auto& argument : owned) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so stdout must already be the log when stderr
    // is copied from it. The other way round, error messages would miss the log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    auto pid = pid_t{};
    auto const spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Destroyed before the result is checked, so that the failure path releases it too.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    auto status = 0;
    // A signal can interrupt the wait. Giving up then would leave the child unreaped, and
    // children_named() would count it as a zombie.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double playlist_seconds(std::filesystem::path const& playlist)
{
    auto in = std::ifstream{playlist};
    auto total = 0.0;
    for (auto line = std::string{}; std::getline(in, line);) {
        if (line.starts_with("#EXTINF:")) {
            // The prefix is 8 characters long, and strtod stops at the comma: "#EXTINF:1.000000,"
            // adds 1.0.
            total += std::strtod(line.c_str() + 8, nullptr);
        }
    }
    return total;
}

// The options make ffprobe print the bare number, and "-v error" keeps its other messages out, so
// the log can be read as a number from its start.
double probed_seconds(std::filesystem::path const& file, std::filesystem::path const& log)
{
    if (run_program("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()},
                    log) != 0) {
        return -1.0;
    }
    return std::strtod(read_log(log).c_str(), nullptr);
}

// Scans /proc, so it works on Linux only, and gives 0 when /proc cannot be opened. The kernel cuts
// process names to 15 characters, so a longer name finds nothing.
std::size_t children_named(std::string const& name)
{
    auto const self = std::to_string(::getpid());
    auto count = std::size_t{0};
    auto error = std::error_code{};
    for (auto const& entry : std::filesystem::directory_iterator{"/proc", error}) {
        auto const pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read from the last ')'.
        auto stream = std::ifstream{entry.path() / "stat"};
        auto const stat = std::string{std::istreambuf_iterator<char>{stream}, std::istreambuf_iterator<char>{}};
        auto const open = stat.find('(');
        auto const close = stat.rfind(')');
        // A process may end between the listing and the read; its text is then empty and it is
        // skipped.
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        // For "123 (ffmpeg) S 77 ..." the rest is " S 77 ...", so the state is S and the parent is
        // 77.
        auto rest = std::istringstream{stat.substr(close + 1)};
        auto state = std::string{};
        auto parent = std::string{};
        rest >> state >> parent;
        if (parent == self && stat.substr(open + 1, close - open - 1) == name) {
            ++count;
        }
    }
    return count;
}

} // namespace corvantile::test
