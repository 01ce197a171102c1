#pragma once

#include "core/http/client_options.hpp"
#include "core/http/error.hpp"
#include "core/http/request.hpp"
#include "core/http/response.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>

namespace corvantile::http {

namespace detail {
class TransferThread;
} // namespace detail

// Client: the HTTP(S) client that every plain download and link probe goes through.
//
// MODEL
//   A client is a cheap handle; its copies share one transfer thread, which owns a libcurl multi handle and so
//   one pool of connections (see detail/transfer_thread.hpp and docs/internals/http-client.md). send() checks
//   the request, hands it to that thread and suspends the calling coroutine until the final response's head has
//   arrived; the body then streams to Response::read through a bounded buffer per transfer, and a reader that
//   falls behind pauses the transfer instead of letting the buffer grow. Nothing runs a thread per transfer.
//
// RULES
//   - Only http and https, for requests and redirects; at most 10 redirects in a row, followed by the client.
//   - Basic authentication and the request's Cookie header go only to the request's own origin (scheme, host,
//     port), also after redirects; no cookies are kept between requests.
//   - TLS is always verified; the proxy is chosen per hop by its URL's scheme, from the routes the client held
//     when the request was sent (set_proxy() replaces them for later requests). Routes that follow the system
//     configuration ask the client's ProxyLookup, when it has one, on a lookup thread, never the transfer thread.
//   - Header names must be tokens and values must not hold CR, LF or NUL: such a request is refused before
//     anything is sent.
//   - A request whose coroutine is cancelled, or whose response is dropped before the end of the body, is
//     removed at once and its connection closed, never reused.
//
// Thread safety: every member may be called from any thread, by any number of coroutines at once. The last copy
//   of a client (or the last response of its) must not be destroyed on a coroutine of the client's own transfer
//   thread, which never runs one.
class Client
{
public:
    // Reads the system proxy configuration (once, now) and the extra CA file; sends nothing. Fails for a proxy
    // text that does not parse ("Invalid HTTP proxy: {}" / "Invalid HTTPS proxy: {}"), an unreadable CA file, or
    // when libcurl cannot be set up.
    [[nodiscard]] static Result<Client> create(ClientOptions options);

    // Replaces the proxy choice for requests sent from now on; requests under way keep their routes, for every
    // hop. Reads the environment again. Fails as create() does for a proxy text that does not parse, and then
    // changes nothing.
    [[nodiscard]] Result<void> set_proxy(std::optional<ProxySettings> const& proxy) const;

    // Sends the request and completes with the final response's head, or with an error: the kind Cancelled when
    // the awaiting coroutine is cancelled, InvalidRequest for a request refused before sending.
    // Build the Request in a variable first (g++ 12: named before co_await, HACKING.md).
    [[nodiscard]] boost::asio::awaitable<Result<Response>> send(Request request) const;

private:
    explicit Client(std::shared_ptr<detail::TransferThread> thread) noexcept
        : thread_(std::move(thread))
    {}

    // Static, so that the coroutine holds the thread itself rather than a pointer to a Client that may be gone.
    static boost::asio::awaitable<Result<Response>> send_on(std::shared_ptr<detail::TransferThread> thread,
                                                            Request request);

    std::shared_ptr<detail::TransferThread> thread_;
};

} // namespace corvantile::http
