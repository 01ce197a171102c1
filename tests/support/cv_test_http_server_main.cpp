// cv-test-http-server: the HTTP test server as a program, for browser and shell tests.
//
//   cv-test-http-server [--port PORT] [--root FOLDER] [--https [--ca-out FILE]]
//
// Serves the folder's files (byte ranges, media content types) on 127.0.0.1, prints one line
// "listening on http://127.0.0.1:PORT" (https with --https) once it accepts connections, and runs until
// SIGINT or SIGTERM. With --https, --ca-out writes the CA that clients must trust before that line is printed.

#include "tests/support/http_test_server.hpp"
#include "tests/support/test_certificates.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>

namespace {

using corvantile::test::HttpTestServer;

struct Arguments
{
    HttpTestServer::Options options;
    std::optional<std::filesystem::path> ca_out;
};

[[noreturn]] void usage(std::string_view problem)
{
    std::cerr << "cv-test-http-server: " << problem << '\n'
              << "usage: cv-test-http-server [--port PORT] [--root FOLDER] [--https [--ca-out FILE]]\n";
    std::exit(2);
}

std::uint16_t parse_port(std::string const& text)
{
    try {
        auto used = std::size_t{};
        auto const port = std::stoul(text, &used);
        if (used == text.size() && port <= 65535) {
            return static_cast<std::uint16_t>(port);
        }
    } catch (std::exception const&) {
    }
    usage("bad port: " + text);
}

Arguments parse_arguments(int argc, char** argv)
{
    auto arguments = Arguments{};
    for (auto i = 1; i < argc; ++i) {
        auto const option = std::string_view{argv[i]};
        auto const value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage(std::string{option} + " needs a value");
            }
            return argv[++i];
        };
        if (option == "--port") {
            arguments.options.port = parse_port(value());
        } else if (option == "--root") {
            arguments.options.root = value();
        } else if (option == "--https") {
            arguments.options.https = true;
        } else if (option == "--ca-out") {
            arguments.ca_out = value();
        } else {
            usage("unknown option " + std::string{option});
        }
    }
    if (arguments.ca_out && !arguments.options.https) {
        usage("--ca-out needs --https");
    }
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    auto const arguments = parse_arguments(argc, argv);

    // Blocked before the server starts its thread, which inherits the mask: only sigwait below sees them.
    auto signals = sigset_t{};
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        auto server = HttpTestServer{arguments.options};
        if (arguments.ca_out) {
            corvantile::test::write_pem_file(*arguments.ca_out, corvantile::test::shared_test_certificates().ca_pem);
        }
        std::cout << "listening on " << server.base_url() << std::endl;

        auto received = 0;
        sigwait(&signals, &received);
    } catch (std::exception const& e) {
        std::cerr << "cv-test-http-server: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
