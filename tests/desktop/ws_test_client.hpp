#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::test {

struct WsMessage
{
    enum class Kind
    {
        Text,
        Binary,
        Closed,   // the server sent a Close frame; `text` holds its code
        Ended,    // the connection ended without a Close frame
        TimedOut, // nothing arrived in time
    };
    Kind kind = Kind::TimedOut;
    std::string text;

    friend bool operator==(WsMessage const&, WsMessage const&) = default;
};

struct WsOptions
{
    std::uint16_t port = 0;
    std::vector<std::pair<std::string, std::string>> headers{}; // extra handshake headers (Origin, Host)
    std::optional<int> receive_buffer_bytes{};                  // a small one makes a client that stops reading
};

// WsTestClient: one WebSocket connection to /ws on 127.0.0.1, driven synchronously with deadlines.
//
// Thread safety: one thread at a time.
class WsTestClient
{
public:
    // Connects and completes the handshake; throws std::runtime_error naming the HTTP status when refused.
    explicit WsTestClient(WsOptions options);
    ~WsTestClient();
    WsTestClient(WsTestClient const&) = delete;
    WsTestClient& operator=(WsTestClient const&) = delete;
    WsTestClient(WsTestClient&&) = delete;
    WsTestClient& operator=(WsTestClient&&) = delete;

    // The status of a refused handshake, or 101 when it succeeds.
    [[nodiscard]] static unsigned handshake_status(WsOptions options);

    void send_text(std::string_view text);
    void send_binary(std::string_view bytes);
    void send_ping(std::string_view payload);

    // The next message; control frames are recorded, not returned.
    [[nodiscard]] WsMessage read(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // The payloads of the Pong frames received so far.
    [[nodiscard]] std::vector<std::string> pongs() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace corvantile::test
