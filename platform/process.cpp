/*
 * Starts child programs with posix_spawn and collects their exit status by process id.
 * spawn_process() and run_for_output() differ only in the file actions they prepare; both go
 * through spawn_with_actions(), which finds the program, builds the argument array and applies the
 * signal settings. run_for_output() then drains a pipe before it reaps the child, an order that
 * keeps a child with much output from blocking forever. After spawn_process() the caller does the
 * reaping, with wait_process() or try_wait_process(). No state is kept between calls.
 */
#include "platform/process.hpp"

#include "platform/file_descriptor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

extern char** environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace corvantile::platform {

namespace {

// Takes both errno values and the error number that posix_spawn returns without setting errno.
ProcessError system_error(int error)
{
    return ProcessError{std::error_code(error, std::system_category()).message()};
}

// stat() follows symbolic links, so a link to a program counts. The regular-file test is needed
// because folders usually carry execute permission too.
bool is_executable_file(std::filesystem::path const& path) noexcept
{
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Spawn attributes: no blocked signals, every signal at its default action.
class SpawnAttributes
{
public:
    // The flags at the end make the two signal sets count; without them posix_spawn ignores both
    // sets and the child inherits this process's mask and ignored signals.
    SpawnAttributes()
    {
        ::posix_spawnattr_init(&attributes_);
        auto none = sigset_t{};
        ::sigemptyset(&none);
        auto all = sigset_t{};
        ::sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    // Neither copied nor moved: the destructor releases the libc object, and a second owner would
    // release it twice.
    SpawnAttributes(SpawnAttributes const&) = delete;
    SpawnAttributes& operator=(SpawnAttributes const&) = delete;
    SpawnAttributes(SpawnAttributes&&) = delete;
    SpawnAttributes& operator=(SpawnAttributes&&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }

    [[nodiscard]] posix_spawnattr_t const* get() const noexcept { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

// File actions that put the three standard handles on the null device.
class NullDeviceActions
{
public:
    // The child carries out the actions in the order they were added, so standard output must be
    // on the null device before standard error is duplicated from it.
    NullDeviceActions()
    {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    }
    NullDeviceActions(NullDeviceActions const&) = delete;
    NullDeviceActions& operator=(NullDeviceActions const&) = delete;
    NullDeviceActions(NullDeviceActions&&) = delete;
    NullDeviceActions& operator=(NullDeviceActions&&) = delete;
    ~NullDeviceActions() { ::posix_spawn_file_actions_destroy(&actions_); }

    [[nodiscard]] posix_spawn_file_actions_t const* get() const noexcept { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

ExitStatus exit_status_of(int status) noexcept
{
    return ExitStatus{WIFEXITED(status) ? std::optional{WEXITSTATUS(status)} : std::nullopt};
}

// File actions for run_for_output: standard input and error on the null device, standard output into a pipe.
class OutputPipeActions
{
public:
    // dup2 leaves the copy on standard output without close-on-exec. The original write end has
    // that flag and closes at exec, so the program holds the pipe only as its standard output.
    explicit OutputPipeActions(int pipe_write_end)
    {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions_, pipe_write_end, STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    OutputPipeActions(OutputPipeActions const&) = delete;
    OutputPipeActions& operator=(OutputPipeActions const&) = delete;
    OutputPipeActions(OutputPipeActions&&) = delete;
    OutputPipeActions& operator=(OutputPipeActions&&) = delete;
    ~OutputPipeActions() { ::posix_spawn_file_actions_destroy(&actions_); }

    [[nodiscard]] posix_spawn_file_actions_t const* get() const noexcept { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// A null `actions` leaves the standard handles as they are. An empty argv and a program that is
// not found both give ENOENT, before anything is started.
ProcessResult<ProcessId> spawn_with_actions(SpawnRequest const& request, posix_spawn_file_actions_t const* actions)
{
    if (request.argv.empty()) {
        return system_error(ENOENT);
    }
    auto const program = find_program(request.argv.front(), request.search_path);
    if (!program) {
        return system_error(ENOENT);
    }
    // posix_spawn takes `char* const[]`; copies give mutable storage without casting constness away.
    auto storage = request.argv;
    // The pointers refer into `storage`, which must be neither changed nor destroyed until
    // posix_spawn returns. argv[0] stays as the caller wrote it, even when the file that runs was
    // found in a folder of the search path.
    auto pointers = std::vector<char*>{};
    pointers.reserve(storage.size() + 1);
    for (auto& argument : storage) {
        pointers.push_back(argument.data());
    }
    // The null pointer marks the end of the array; the extra place reserved above is for it.
    pointers.push_back(nullptr);

    auto const attributes = SpawnAttributes{};
    auto pid = pid_t{};
    // glibc reports a failed exec (not executable, bad format) as posix_spawn's result, so a success means the
    // program runs.
    if (auto const failed = ::posix_spawn(&pid, program->c_str(), actions, attributes.get(), pointers.data(), environ);
        failed != 0) {
        return system_error(failed);
    }
    return ProcessId{pid};
}

} // namespace

void throw_exception_from_error(ProcessError const& error, boost::source_location const&)
{
    throw std::runtime_error(error.message);
}

std::string environment_search_path()
{
    auto const* path = std::getenv("PATH"); // NOLINT(concurrency-mt-unsafe): read once, at start-up
    return path != nullptr ? std::string{path} : std::string{};
}

// A name with a "/" is returned unchecked, so a missing file shows up only when it is started. For
// "tool" and "/usr/bin::/opt" the loop tries /usr/bin/tool, ./tool and /opt/tool. An empty search
// path still gives one round, which tries ./tool.
std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view search_path)
{
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string_view::npos) {
        return std::filesystem::path{name};
    }
    auto rest = search_path;
    for (;;) {
        auto const end = rest.find(':');
        auto const folder = rest.substr(0, end);
        auto candidate = std::filesystem::path{folder.empty() ? "." : folder} / name;
        if (is_executable_file(candidate)) {
            return candidate;
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(end + 1);
    }
}

ProcessResult<ProcessId> spawn_process(SpawnRequest const& request)
{
    // Declared outside the branch so that the actions outlive the spawn call that reads them.
    auto null_device = std::optional<NullDeviceActions>{};
    if (request.streams == StandardStreams::NullDevice) {
        null_device.emplace();
    }
    return spawn_with_actions(request, null_device ? null_device->get() : nullptr);
}

ProcessResult<ProgramRun> run_for_output(SpawnRequest const& request, std::size_t output_limit)
{
    auto ends = std::array<int, 2>{-1, -1};
    // With close-on-exec set from the start, a child that another thread spawns at this moment
    // does not keep the write end open and delay the end of the output.
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        return system_error(errno);
    }
    auto const read_end = FileDescriptor{ends[0]};
    auto write_end = FileDescriptor{ends[1]};
    auto const actions = OutputPipeActions{write_end.get()};
    auto const pid = spawn_with_actions(request, actions.get());
    static_cast<void>(write_end.close()); // only the child writes: the read below ends when it closes its end
    if (!pid) {
        return pid.error();
    }
    auto run = ProgramRun{};
    auto buffer = std::array<char, 4096>{};
    for (;;) {
        auto const got = ::read(read_end.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that no write end is open any more. A read error leaves the loop as well, so
        // the child is still reaped below.
        if (got <= 0) {
            break;
        }
        // Reading goes on past the limit so that the child never blocks on a full pipe. With a
        // limit of 5000 and two full reads, 4096 and then 904 bytes are kept, and later reads add
        // 0. The output never exceeds the limit, so the subtraction cannot wrap.
        auto const kept = std::min(static_cast<std::size_t>(got), output_limit - run.output.size());
        run.output.append(buffer.data(), kept);
    }
    auto status = wait_process(*pid);
    if (!status) {
        return status.error();
    }
    run.status = *status;
    return run;
}

ProcessResult<std::optional<ExitStatus>> try_wait_process(ProcessId pid)
{
    auto status = 0;
    for (;;) {
        // With WNOHANG, waitpid returns 0 while the child runs. Once the child has been reaped, by
        // this function or wait_process(), a further call gives an error instead of the status.
        auto const reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) {
            return std::optional{exit_status_of(status)};
        }
        if (reaped == 0) {
            return std::optional<ExitStatus>{};
        }
        if (errno != EINTR) {
            return system_error(errno);
        }
    }
}

ProcessResult<ExitStatus> wait_process(ProcessId pid)
{
    auto status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return system_error(errno);
        }
    }
    return exit_status_of(status);
}

std::optional<int> exit_descriptor(ProcessId pid) noexcept
{
    // Through syscall(): glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
    auto const descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) {
        return std::nullopt;
    }
    return descriptor; // close-on-exec already
}

// Call it only before the child is reaped; after that the system may give the id to another
// process.
void kill_process(ProcessId pid) noexcept
{
    ::kill(pid, SIGKILL);
}

} // namespace corvantile::platform
