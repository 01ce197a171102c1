/*
 * Works out from a program's path whether it belongs to a per-user install, and replaces the
 * running process with the program a restart should run. exec_restart reads the real path of the
 * running program, restart_program maps it through install_root_of to the `current` link, and a
 * path that doesn't fit is run again as it is.
 */
#include "apps/desktop/program/updater/per_user_install.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace corvantile::updater {

namespace {

namespace fs = std::filesystem;

auto constexpr ProgramName = "corvantile-downloader";

} // namespace

// Walks up from the program, so "/r/versions/1.2.0/bin/corvantile-downloader" gives "/r". The
// version folder's own name isn't checked, but `current` must be a symlink.
std::optional<fs::path> install_root_of(fs::path const& program)
{
    auto const bin = program.parent_path();
    auto const version = bin.parent_path();
    auto const versions = version.parent_path();
    if (program.filename() != ProgramName || bin.filename() != "bin" || versions.filename() != "versions") {
        return std::nullopt;
    }
    auto const root = versions.parent_path();
    auto error = std::error_code{};
    if (!fs::is_symlink(root / "current", error)) {
        return std::nullopt;
    }
    return root;
}

fs::path restart_program(fs::path const& program)
{
    if (auto const root = install_root_of(program)) {
        return *root / "current" / "bin" / ProgramName;
    }
    return program;
}

std::string exec_restart(std::vector<std::string> arguments)
{
    auto error = std::error_code{};
    auto const running = fs::read_symlink("/proc/self/exe", error);
    // Without its own path the program can still run itself again through the link.
    auto const program = error ? fs::path{"/proc/self/exe"} : restart_program(running);
    // These pointers refer into `arguments`, which must stay alive and unchanged until execv.
    auto argv = std::vector<char*>{};
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // execv discards this process's memory, so buffered output not flushed here would be lost.
    std::fflush(stdout);
    ::execv(program.c_str(), argv.data());
    return std::error_code{errno, std::generic_category()}.message();
}

} // namespace corvantile::updater
