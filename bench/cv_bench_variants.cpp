// cv-bench variants URL
//
// Lists the quality variants of an HLS or DASH link with the reader the link chooses and the client a streaming
// download builds (the program's User-Agent, no time limits), and prints them on standard output as one JSON array
// of MediaVariant in its direct form. An error text goes to standard error with exit status 1; a usage error
// gives 2. Entry point for cv_bench.cpp's main:
//
//   namespace corvantile::bench {
//   int run_variants(std::span<char* const> args, std::FILE* out, std::FILE* err); // args: what follows "variants"
//   }

#include "core/http/default_client.hpp"
#include "core/media/media_reader.hpp"
#include "types/browser_requests_fields.hpp"
#include "types/json/record_json.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fmt/core.h>

#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace corvantile::bench {

int run_variants(std::span<char* const> args, std::FILE* out, std::FILE* err);

namespace {

namespace asio = boost::asio;

types::Result<std::vector<types::MediaVariant>> list_variants(std::string link)
{
    auto client = http::Client::create(http::add_default_user_agent(http::ClientOptions{}));
    if (!client) {
        return types::CoreError{types::CoreError::Unknown{client.error().message}};
    }
    asio::io_context io;
    auto listed = asio::co_spawn(io, media::list_media_variants(*client, std::move(link), {}), asio::use_future);
    io.run();
    return listed.get();
}

} // namespace

int run_variants(std::span<char* const> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 1) {
        fmt::print(err, "usage: cv-bench variants URL\n");
        return 2;
    }
    try {
        auto const variants = list_variants(args[0]);
        if (!variants) {
            fmt::print(err, "cv-bench: {}\n", types::to_string(variants.error()));
            return 1;
        }
        auto const text = types::json::write_direct_text(*variants);
        if (!text) {
            fmt::print(err, "cv-bench: {}\n", text.error().message);
            return 1;
        }
        fmt::print(out, "{}\n", *text);
        return 0;
    } catch (std::exception const& e) {
        fmt::print(err, "cv-bench: {}\n", e.what());
        return 1;
    }
}

} // namespace corvantile::bench
