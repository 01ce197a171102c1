/*
 * Turns a directory tree into one comparable string, writes shell scripts with a chosen mode, and
 * runs tar as a child process that must exit with status 0 within 30 seconds.
 */
#include "tests/desktop/updater/install_tree.hpp"

#include "tests/support/child_process.hpp"
#include "tests/support/test_files.hpp"

#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>

namespace corvantile::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string tree_fingerprint(fs::path const& root)
{
    // The map sorts by relative path, because directory iteration has no fixed order and equal
    // trees must give equal text.
    auto entries = std::map<std::string, std::string>{};
    for (auto const& entry : fs::recursive_directory_iterator{root}) {
        auto const& path = entry.path();
        // symlink_status describes the link itself, so a retargeted link shows up even when both
        // targets hold the same content.
        auto const status = fs::symlink_status(path);
        auto description = std::ostringstream{};
        description << static_cast<int>(status.type()) << " " << static_cast<int>(status.permissions()) << " ";
        if (fs::is_symlink(status)) {
            description << fs::read_symlink(path).string();
        } else if (fs::is_regular_file(status)) {
            description << read_file(path);
        }
        entries[fs::relative(path, root).string()] = description.str();
    }
    auto text = std::string{};
    for (auto const& [path, description] : entries) {
        text += path + ": " + description + "\n";
    }
    return text;
}

void write_program(fs::path const& path, std::string const& body, fs::perms mode)
{
    write_file(path, "#!/bin/sh\n" + body + "\n");
    // Setting the mode after the write makes it exact, whatever the umask gave the new file.
    fs::permissions(path, mode);
}

void run_tar(std::vector<std::string> args, fs::path const& log)
{
    auto const pid = start_program("/bin/tar", std::move(args), log);
    if (pid < 0 || wait_for_exit(pid, 30s) != 0) {
        throw std::runtime_error("tar failed: " + read_file(log));
    }
}

} // namespace corvantile::test
