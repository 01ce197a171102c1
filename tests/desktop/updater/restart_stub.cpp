// A stand-in for the program of version 1.0.0 in the restart tests: prints its process id and version, then
// restarts the way the program does. Run again as itself, it only prints.

#include "apps/desktop/program/updater/per_user_install.hpp"

#include <unistd.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    std::printf("%d 1.0.0\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    auto const arguments = std::span{argv, static_cast<std::size_t>(argc)};
    if (arguments.size() > 1 && std::string_view{arguments[1]} == "--again") {
        return 0;
    }
    auto const reason = corvantile::updater::exec_restart({arguments[0], "--again"});
    std::fprintf(stderr, "restart failed: %s\n", reason.c_str());
    return 1;
}
