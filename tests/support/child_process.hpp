#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace corvantile::test {

// Starts `program` with `args` as a child process whose standard output and error both go to the file `log`;
// its id, or -1 when it could not be started. Proxy variables are left out of its environment: the programs the
// tests run follow the system's proxy configuration, and the test servers are on the loopback interface.
[[nodiscard]] pid_t
start_program(std::filesystem::path const& program, std::vector<std::string> args, std::filesystem::path const& log);

// The exit status of `pid`, or none when it has not ended within `limit` (it is then killed).
[[nodiscard]] std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

} // namespace corvantile::test
