// cv-bench probe URL
//
// Probes a link the way adding a download does, with a client built like the core's shared one, and prints the
// result on standard output as one ProbeResult in its JSON form. An error text goes to standard error with exit
// status 1 ("Invalid URL: {}" for a link that does not parse); a usage error gives 2. Entry point for cv_bench.cpp's
// main:
//
//   namespace corvantile::bench {
//   int run_probe(std::span<char* const> args, std::FILE* out, std::FILE* err); // args: what follows "probe"
//   }

#include "core/http/default_client.hpp"
#include "core/link_probe.hpp"
#include "types/probe_result_json.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fmt/core.h>

#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace corvantile::bench {

int run_probe(std::span<char* const> args, std::FILE* out, std::FILE* err);

namespace {

namespace asio = boost::asio;

types::Result<types::ProbeResult> probe(std::string_view text)
{
    auto link = url::Url::parse(text);
    if (!link) {
        return types::CoreError{types::CoreError::InvalidUrl{std::string{text}}};
    }
    auto client = http::build_http_client(std::nullopt);
    if (!client) {
        return client.error();
    }
    asio::io_context io;
    auto probed = asio::co_spawn(io, core::probe_link(*client, *link), asio::use_future);
    io.run();
    return probed.get();
}

} // namespace

int run_probe(std::span<char* const> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 1) {
        fmt::print(err, "usage: cv-bench probe URL\n");
        return 2;
    }
    try {
        auto const probed = probe(args[0]);
        if (!probed) {
            fmt::print(err, "cv-bench: {}\n", types::to_string(probed.error()));
            return 1;
        }
        fmt::print(out, "{}\n", types::probe_result_to_json(*probed));
        return 0;
    } catch (std::exception const& e) {
        fmt::print(err, "cv-bench: {}\n", e.what());
        return 1;
    }
}

} // namespace corvantile::bench
