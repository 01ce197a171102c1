#pragma once

// cv-bench invoke --data DATA_DIR COMMAND [ARGS_JSON]
//
// Starts the core on DATA_DIR the way the desktop program does, runs one command through the real dispatcher
// with ARGS_JSON (default "{}"), prints the answer's JSON on standard output and exits 0; an error text goes to
// standard error with exit status 1 (a usage error: 2). The program ends after the reply, and whatever the
// command started ends with it. A data folder that another core holds is refused by the core's folder lock.

#include "core/storage/secret_store.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace corvantile::bench {

struct InvokeRequest
{
    std::filesystem::path data_dir;
    std::string command;
    std::string args_json = "{}";
    std::shared_ptr<storage::SecretStore> secret_store; // the desktop's secret service when empty
};

// Runs the request; returns the exit status.
int invoke_command(InvokeRequest request, std::FILE* out, std::FILE* err);

// The command line after "invoke"; returns the exit status.
int run_invoke(std::span<char* const> args, std::FILE* out, std::FILE* err);

} // namespace corvantile::bench
