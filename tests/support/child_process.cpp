/*
 * Starts a child process with posix_spawn and later collects its exit status by polling waitpid.
 * wait_for_exit reaps the child on both of its paths, so call it once for each started process.
 */
#include "tests/support/child_process.hpp"

#include "tests/support/wait_for.hpp"

#include <csignal>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace corvantile::test {

pid_t start_program(std::filesystem::path const& program,
                    std::vector<std::string> args,
                    std::filesystem::path const& log)
{
    args.insert(args.begin(), program.string());
    // The pointers refer to the strings in args, which must not change from here until the spawn.
    auto argv = std::vector<char*>{};
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    auto envp = std::vector<char*>{};
    for (auto** entry = environ; *entry != nullptr; ++entry) {
        // Only the name is searched: "http_proxy=x" is dropped, "PATH=/opt/proxy/bin" stays.
        auto const name = std::string_view{*entry}.substr(0, std::string_view{*entry}.find('='));
        if (name.find("proxy") == std::string_view::npos && name.find("PROXY") == std::string_view::npos) {
            envp.push_back(*entry);
        }
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order added, so this must follow the open to copy the log's
    // descriptor.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    auto pid = pid_t{-1};
    auto const spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit)
{
    auto status = 0;
    auto const ended = wait_for([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    // SIGKILL cannot be caught, so the blocking waitpid returns and leaves no zombie.
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return std::nullopt;
    }
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace corvantile::test
