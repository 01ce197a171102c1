#pragma once

#include "core/http/proxy.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace corvantile::http {

// How a Client is set up. The defaults are libcurl's plain behaviour with our fixed rules (Accept "*/*", no
// compression, no cookie store, TLS always verified, keep-alive, pooling, the system proxy configuration):
// no User-Agent and no time limits. build_http_client() adds the program's User-Agent and limits.
struct ClientOptions
{
    // Sent as User-Agent on every request unless the request sets its own.
    std::optional<std::string> user_agent{};

    // Time to establish the connection to the server or proxy (TLS handshake included).
    std::optional<std::chrono::milliseconds> connect_timeout{};
    // Time from the start of a request until the headers of its final response (after redirects) arrive.
    std::optional<std::chrono::milliseconds> response_timeout{};
    // While a body streams: the longest time without a single body byte arriving. Time the transfer spends held
    // back because the reader has not made room in its buffer does not count.
    std::optional<std::chrono::milliseconds> stall_timeout{};

    // Nothing: the system proxy configuration (see proxy_routes_for).
    std::optional<ProxySettings> proxy{};
    // Asked for every hop whose routes follow the system configuration, on the client's lookup threads; nothing:
    // the environment alone is the system configuration.
    ProxyLookup system_lookup{};

    // A PEM file of certificate authorities trusted in addition to the system's (test servers).
    std::optional<std::filesystem::path> extra_ca_file{};

    // Body bytes held per transfer before the transfer is paused until the reader catches up.
    std::size_t body_buffer_bytes = DefaultBodyBufferBytes;

    // Four libcurl receive buffers (easy_options.cpp). At loopback speed libcurl fills 2 MiB in about a
    // millisecond, which covers the time a waiting reader takes to be scheduled on a busy machine and the write
    // of the bytes a reader holds (Response::peek). With less, a reader that keeps up on average still finds the
    // buffer full now and then, and each pause stops TCP's window and costs far more than the memory.
    static auto constexpr DefaultBodyBufferBytes = std::size_t{2 * 1024 * 1024};
    // A transfer is resumed once half its buffer is free; the floor keeps that above one libcurl write (16 KiB).
    static auto constexpr MinBodyBufferBytes = std::size_t{64 * 1024};
};

} // namespace corvantile::http
