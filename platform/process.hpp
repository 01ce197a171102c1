#pragma once

#include <boost/system/result.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::platform {

// Process: starting a program with an argument vector, and waiting for or ending it by its process id.
//
// MODEL
//   The program named by argv[0] is looked up in the folders of a search path that the caller passes (text in
//   the form of PATH), never in the process's own environment: a multithreaded process cannot change its
//   environment safely, and a test must be able to run without a program that the machine has. A name that
//   holds a "/" is used as it is. Every element of argv reaches the program as one argument; no shell reads them.
//
//   The child starts with no blocked signals and every signal at its default action (a program started by us
//   must not inherit an ignored SIGPIPE), and with the environment and working folder of this process. Its
//   standard handles are this process's, or the null device for all three.
//
//   A started child must be waited for by its id (wait_process / try_wait_process), never by a wait for any
//   child: other parts of the program start children of their own and need their exit status.
//
// Thread safety: every function may be called from any thread.

using ProcessId = int;

// Why a process call failed: the system's text.
struct ProcessError
{
    std::string message;

    friend bool operator==(ProcessError const&, ProcessError const&) = default;
};

template<class T>
using ProcessResult = boost::system::result<T, ProcessError>;

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(ProcessError const& error, boost::source_location const& location);

enum class StandardStreams
{
    Inherit,    // this process's standard input, output and error
    NullDevice, // all three on /dev/null
};

struct SpawnRequest
{
    std::vector<std::string> argv; // argv[0] names the program
    std::string search_path;       // folders separated by ":"; an empty folder is the working folder
    StandardStreams streams = StandardStreams::Inherit;
};

// How a child ended: its exit code, or none when a signal ended it.
struct ExitStatus
{
    std::optional<int> code;

    friend bool operator==(ExitStatus const&, ExitStatus const&) = default;
};

// The search path of this process's environment (PATH), or the empty text when it has none. Read it once, while
// nothing else changes the environment.
[[nodiscard]] std::string environment_search_path();

// The file that starting `name` would run: `name` itself when it holds a "/", else the first executable regular
// file of that name in the folders of `search_path`.
[[nodiscard]] std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view search_path);

// Starts the program; gives its process id once it runs, or the system's text ("No such file or directory" for
// a program that is not found).
[[nodiscard]] ProcessResult<ProcessId> spawn_process(SpawnRequest const& request);

// The child's end when it has ended (it is reaped then), none while it runs.
[[nodiscard]] ProcessResult<std::optional<ExitStatus>> try_wait_process(ProcessId pid);

// Blocks until the child has ended and reaps it.
[[nodiscard]] ProcessResult<ExitStatus> wait_process(ProcessId pid);

// A descriptor that becomes readable once the child has ended, so that its end can be awaited instead of polled for;
// it does not reap the child. None where the system gives none. The caller closes it. Ask for it before the child
// is reaped, so that it cannot name a process that took the id over.
[[nodiscard]] std::optional<int> exit_descriptor(ProcessId pid) noexcept;

// A program run to its end: how it ended and what it wrote to its standard output.
struct ProgramRun
{
    ExitStatus status;
    std::string output; // at most the limit asked for; the rest was read and dropped
};

// Runs the program with its standard input and error on the null device, reads its standard output until the
// program closes it and waits for its end. `request.streams` is not read.
[[nodiscard]] ProcessResult<ProgramRun> run_for_output(SpawnRequest const& request, std::size_t output_limit);

// Ends the child at once (SIGKILL). It must still be waited for.
void kill_process(ProcessId pid) noexcept;

} // namespace corvantile::platform
