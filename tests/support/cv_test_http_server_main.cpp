// cv-test-http-server: the HTTP test server as a program, for browser and shell tests.
//
//   cv-test-http-server [--port PORT] [--root FOLDER] [--rate BYTES_PER_SECOND]
//                       [--basic-auth PREFIX:USER:PASS]... [--https [--ca-out FILE]]
//
// Serves the folder's files (byte ranges, media content types) on 127.0.0.1, prints one line
// "listening on http://127.0.0.1:PORT" (https with --https) once it accepts connections, and runs until
// SIGINT or SIGTERM. With --https, --ca-out writes the CA that clients must trust before that line is printed.
// --rate paces every file's body; each --basic-auth answers 401 for files under PREFIX (a request path such as
// "/private/") unless the request carries USER and PASS (PASS may hold colons).

#include "tests/support/http_test_server.hpp"
#include "tests/support/test_certificates.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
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
              << "usage: cv-test-http-server [--port PORT] [--root FOLDER] [--rate BYTES_PER_SECOND]"
                 " [--basic-auth PREFIX:USER:PASS]... [--https [--ca-out FILE]]\n";
    std::exit(2);
}

std::optional<std::uint64_t> parse_number(std::string const& text, std::uint64_t maximum)
{
    try {
        auto used = std::size_t{};
        auto const number = std::stoull(text, &used);
        if (used == text.size() && !text.starts_with('-') && number <= maximum) {
            return number;
        }
    } catch (std::exception const&) {
    }
    return std::nullopt;
}

std::uint16_t parse_port(std::string const& text)
{
    if (auto const port = parse_number(text, 65535)) {
        return static_cast<std::uint16_t>(*port);
    }
    usage("bad port: " + text);
}

std::uint64_t parse_rate(std::string const& text)
{
    if (auto const rate = parse_number(text, std::numeric_limits<std::uint64_t>::max()); rate && *rate > 0) {
        return *rate;
    }
    usage("bad rate (bytes per second, above 0): " + text);
}

corvantile::test::StaticFilePolicy::ProtectedPrefix parse_basic_auth(std::string const& text)
{
    auto const first = text.find(':');
    auto const second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos || !text.starts_with('/') || second == first + 1) {
        usage("bad --basic-auth (PREFIX:USER:PASS, PREFIX starting with /): " + text);
    }
    return {.prefix = text.substr(0, first),
            .credentials = {.user = text.substr(first + 1, second - first - 1), .password = text.substr(second + 1)}};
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
        } else if (option == "--rate") {
            arguments.options.files.bytes_per_second = parse_rate(value());
        } else if (option == "--basic-auth") {
            arguments.options.files.protected_prefixes.push_back(parse_basic_auth(value()));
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
