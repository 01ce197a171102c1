/*
 * Serves one accepted connection from the optional TLS handshake to the close. serve_connection()
 * registers the connection and hands it to a Session, or to the SOCKS5 handler on a plain socket.
 * The session reads requests in a loop, records each parsed one and chooses an answer from the
 * proxy, the routes or the static files, in that order. Answers built here go through send(),
 * which turns a ResourceSpec into headers and a paced or cut body. A bool passed back up the
 * coroutines tells the loop whether the connection can take another request.
 */
#include "tests/support/http_test_server_session.hpp"

#include "tests/support/http_test_server_proxy.hpp"
#include "tests/support/http_test_server_ranges.hpp"
#include "tests/support/http_test_server_socks.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <string_view>

namespace corvantile::test::detail {
namespace {

namespace ssl = net::ssl;
using namespace std::chrono_literals;

// Request headers of a few kilobytes are normal; anything near this is a broken client.
static auto constexpr RequestHeaderLimitBytes = std::uint32_t{64 * 1024};
// A longer body makes the parser fail with an error of the HTTP category, so the client gets a
// 400.
static auto constexpr RequestBodyLimitBytes = std::uint64_t{16 * 1024 * 1024};
// Large writes keep a 64 MiB body at loopback speed: 64 writes, no per-byte work.
static auto constexpr WriteSliceBytes = std::uint64_t{1024 * 1024};
// Slow bodies go out in slices of about 1/20 s of their rate, so pacing is smooth on any time scale a test uses.
static auto constexpr PacingSlicesPerSec = std::uint64_t{20};

// Operations with this token return the error code as a value beside their result instead of
// throwing, so each caller must check it.
auto constexpr use_tuple = net::as_tuple(net::use_awaitable);

// Copies every string, because the request belongs to a parser that is destroyed before the next
// request is read. Repeated header fields stay separate entries.
RecordedRequest to_record(Request const& request, std::uint64_t connection)
{
    auto record = RecordedRequest{};
    record.method = std::string{request.method_string()};
    record.target = std::string{request.target()};
    record.version = request.version();
    for (auto const& field : request) {
        record.headers.emplace_back(std::string{field.name_string()}, std::string{field.value()});
    }
    record.body = request.body();
    record.connection = connection;
    return record;
}

bool is_parse_error(boost::system::error_code const& ec)
{
    // bad_method serves only to reach Beast's HTTP error category. The two excluded codes mean
    // that the client closed between messages or in the middle of one, so nobody is left to
    // receive a 400. Socket and TLS errors belong to other categories.
    return ec.category() == http::make_error_code(http::error::bad_method).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

bool is_absolute_form(std::string_view target)
{
    return !target.starts_with('/') && target.find("://") != std::string_view::npos;
}

// Where the body of an answer stops short of its end, and why.
struct BodyCut
{
    enum class Kind
    {
        None,
        Stall,
        Close
    };
    Kind kind = Kind::None;
    std::uint64_t at = 0;
};

// Picks the earliest limit that lies inside the body. With 100 bytes, a stall at 50 and a close at
// 20 give a close at 20; both at 50 give the stall, since the second comparison is strict against
// the reduced position. A limit of 100 or more cuts nothing.
BodyCut body_cut(ResourceSpec const& spec, std::uint64_t body_size)
{
    auto cut = BodyCut{.kind = BodyCut::Kind::None, .at = body_size};
    if (spec.stall_after && *spec.stall_after < cut.at) {
        cut = BodyCut{.kind = BodyCut::Kind::Stall, .at = *spec.stall_after};
    }
    if (spec.close_after && *spec.close_after < cut.at) {
        cut = BodyCut{.kind = BodyCut::Kind::Close, .at = *spec.close_after};
    }
    return cut;
}

// One implementation for plain and TLS streams. It holds references only, so the stream,
// connection and context must outlive run().
template<class Stream>
class Session
{
public:
    Session(Stream& stream, Connection& connection, ServerContext& context)
        : stream_{stream}
        , connection_{connection}
        , context_{context}
    {}

    net::awaitable<void> run()
    {
        for (;;) {
            // A Beast parser handles a single message, so each request gets a new one. Bytes read
            // beyond the message stay in buffer_ for the next round, which keeps pipelined
            // requests intact.
            auto parser = http::request_parser<http::string_body>{};
            parser.header_limit(RequestHeaderLimitBytes);
            parser.body_limit(RequestBodyLimitBytes);
            auto const [ec, bytes] = co_await http::async_read(stream_, buffer_, parser, use_tuple);
            // Checked before the error, so that a connection being stopped ends without a 400 or
            // any other answer.
            if (connection_.aborted()) {
                co_return;
            }
            if (ec) {
                if (is_parse_error(ec)) {
                    // A failed parse leaves no usable request, so a minimal HTTP/1.1 GET stands in
                    // for it. Keep-alive is off because the start of the next message in the
                    // stream is no longer known.
                    auto request = Request{http::verb::get, "/", 11};
                    request.keep_alive(false);
                    co_await send(request, Resource::status(400).spec());
                }
                co_return;
            }
            if (!co_await answer(parser.get())) {
                co_return;
            }
        }
    }

private:
    // Answers one request; true when the connection can take the next one.
    net::awaitable<bool> answer(Request const& request)
    {
        auto const record = to_record(request, connection_.id());
        // Recorded before any answer is chosen, so refused requests count too. The returned number
        // is what the hooks receive.
        auto const number = context_.recorder.record(record);
        // Held in a local so that it lasts until this coroutine ends, which includes sending the
        // answer.
        auto const in_progress = context_.recorder.answering();

        // With a proxy configured, these two request forms never reach the routes. Without one,
        // CONNECT gets a 405 below and an absolute-form target is looked up like any other.
        if (context_.proxy && (request.method() == http::verb::connect || is_absolute_form(request.target()))) {
            if (!proxy_authorized(request, *context_.proxy)) {
                co_return co_await send(
                    request,
                    Resource::status(407).header("Proxy-Authenticate", "Basic realm=\"corvantile-proxy\"").spec());
            }
            auto const outcome = request.method() == http::verb::connect
                                     ? co_await open_tunnel(stream_, buffer_, connection_, request)
                                     : co_await forward_request(stream_, connection_, request);
            // A nonzero refusal is the status still to be sent from here. Zero means that the
            // handler has dealt with the client itself and only keep_alive matters.
            if (outcome.refusal != 0) {
                co_return co_await send(request, Resource::status(outcome.refusal).spec());
            }
            co_return outcome.keep_alive;
        }
        if (request.method() == http::verb::connect) {
            co_return co_await send(request, Resource::status(405).spec());
        }

        // Routes take precedence over static files. The optional must stay alive until send()
        // finishes, because send() keeps a reference to its spec across suspensions; temporaries
        // in the other calls live to the end of their co_await expression.
        if (auto const scripted = context_.routes.answer(record, number)) {
            co_return co_await send(request, scripted->spec());
        }
        auto const lookup = context_.files.find(record.path());
        switch (lookup.kind) {
        case StaticFiles::Lookup::Kind::Found:
            co_return co_await send(request, lookup.resource->spec());
        case StaticFiles::Lookup::Kind::Refused:
            co_return co_await send(request, Resource::status(403).spec());
        case StaticFiles::Lookup::Kind::Missing:
            break;
        }
        co_return co_await send(request, Resource::status(404).spec());
    }

    // Sends one answer of a resource; true when the connection can take the next request.
    net::awaitable<bool> send(Request const& request, ResourceSpec const& spec)
    {
        // The recursion stops after one step, since a status resource carries no credentials of
        // its own. The header must match character for character, including the "Basic " prefix.
        // This check precedes the delay, so a 401 goes out at once.
        if (spec.basic_auth) {
            auto const authorization = request.find(http::field::authorization);
            if (authorization == request.end() || authorization->value() != basic_authorization(*spec.basic_auth)) {
                co_return co_await send(request, Resource::status(401).spec());
            }
        }
        // A false result from the sleep abandons the answer before any header has been written.
        if (spec.headers_delay > 0ms &&
            !co_await connection_.sleep_until(std::chrono::steady_clock::now() + spec.headers_delay)) {
            co_return false;
        }
        auto const head = request.method() == http::verb::head;
        if (head && spec.head == HeadAnswer::Refused) {
            co_return co_await send(request, Resource::status(405).header("Allow", "GET").spec());
        }

        auto response = http::response<http::buffer_body>{};
        response.version(request.version());
        response.result(spec.status);
        if (!spec.content_type.empty()) {
            response.set(http::field::content_type, spec.content_type);
        }
        for (auto const& [name, value] : spec.headers) {
            // insert() keeps fields of the same name side by side; set() would leave only the last
            // Set-Cookie.
            response.insert(name, value);
        }

        auto body = std::string_view{*spec.body};
        // HEAD advertises range support but ignores a Range header, so it reports the full length.
        // For GET, select_range() may change the status and narrow body, and therefore has to run
        // before the length is set.
        if (spec.status == 200 && spec.ranges && !spec.chunked) {
            response.set(http::field::accept_ranges, "bytes");
            if (auto const range = request.find(http::field::range); !head && range != request.end()) {
                select_range(response, body, range->value());
            }
        }

        auto keep_alive = request.keep_alive();
        // Chooses how the client learns where the body ends. The last branch uses the length after
        // range selection: 100 bytes selected from 1000 give Content-Length 100, not 1000.
        if (spec.chunked && request.version() >= 11) {
            response.chunked(true);
        } else if (spec.chunked) {
            keep_alive = false; // HTTP/1.0 knows no chunks: the end of the body is the end of the connection
        } else if (head && spec.head == HeadAnswer::WithoutLength) {
            // no Content-Length at all
        } else if (head && spec.head == HeadAnswer::ReportedLength) {
            response.content_length(spec.head_length);
        } else {
            response.content_length(body.size());
        }
        // Set only after the branches above, which may have turned keep-alive off for a chunked
        // resource on HTTP/1.0.
        response.keep_alive(keep_alive);
        if (spec.long_header_bytes > 0) {
            co_return co_await send_with_long_header(response, head ? std::string_view{} : body,
                                                     spec.long_header_bytes);
        }

        // The header goes out on its own first, so the client has it before a slow, stalled or cut
        // body begins, and HEAD can stop right after it. The serializer refers to response, which
        // must stay in place until the body is written.
        auto serializer = http::response_serializer<http::buffer_body>{response};
        auto const [ec, bytes] = co_await http::async_write_header(stream_, serializer, use_tuple);
        if (ec) {
            co_return false;
        }
        if (head) {
            co_return keep_alive;
        }
        if (!co_await write_body(response, serializer, body, spec)) {
            co_return false;
        }
        co_return keep_alive;
    }

    // Writes the answer by hand, with one more header line of `line_bytes` bytes, and ends the connection.
    net::awaitable<bool>
    send_with_long_header(http::response<http::buffer_body>& response, std::string_view body, std::size_t line_bytes)
    {
        static auto constexpr Name = std::string_view{"X-Long: "};
        // Must precede the loop over the fields, so that the text includes the matching Connection
        // header.
        response.keep_alive(false);
        auto text = "HTTP/1.1 " + std::to_string(response.result_int()) + " Long\r\n";
        for (auto const& field : response) {
            text.append(field.name_string()).append(": ").append(field.value()).append("\r\n");
        }
        // The name counts towards the length: 100 bytes are the 8 of "X-Long: " and 92 letters.
        // The min() stops the unsigned subtraction from wrapping below 8, where the line is just
        // the name. The double line end also closes the header block.
        text.append(Name).append(line_bytes - std::min(line_bytes, Name.size()), 'a').append("\r\n\r\n");
        text.append(body);
        co_await net::async_write(stream_, net::buffer(text), use_tuple);
        // The write result does not matter, as the connection ends either way.
        co_return false;
    }

    // Applies a Range header by editing response and narrowing the body view in place; no bytes
    // are copied.
    static void
    select_range(http::response<http::buffer_body>& response, std::string_view& body, std::string_view header)
    {
        auto const size = body.size();
        auto const range = answer_range(header, size);
        switch (range.kind) {
        case RangeAnswer::Kind::Whole:
            break;
        case RangeAnswer::Kind::Partial:
            response.result(http::status::partial_content);
            response.set(http::field::content_range, "bytes " + std::to_string(range.first) + '-' +
                                                         std::to_string(range.last) + '/' + std::to_string(size));
            // Both positions are inclusive, hence the + 1: first 0 and last 99 of 1000 bytes give
            // "bytes 0-99/1000" and a body of 100 bytes.
            body = body.substr(range.first, range.last - range.first + 1);
            break;
        case RangeAnswer::Kind::Unsatisfiable:
            response.result(http::status::range_not_satisfiable);
            response.set(http::field::content_range, "bytes */" + std::to_string(size));
            // The 416 answer has no body, so there is no content for a type to describe; the
            // caller then sets Content-Length to 0.
            response.erase(http::field::content_type);
            body = {};
            break;
        }
    }

    // Writes the body as the resource's behaviours say; true when the whole body went out.
    net::awaitable<bool> write_body(http::response<http::buffer_body>& response,
                                    http::response_serializer<http::buffer_body>& serializer,
                                    std::string_view body,
                                    ResourceSpec const& spec)
    {
        auto const cut = body_cut(spec, body.size());
        auto const rate = spec.bytes_per_second;
        // At 65536 bytes per second a slice is 3276 bytes. A rate below 20 divides to 0, and
        // without the lower bound of 1 the loop would never advance.
        auto const slice =
            rate == 0 ? WriteSliceBytes : std::clamp(rate / PacingSlicesPerSec, std::uint64_t{1}, WriteSliceBytes);
        auto const start = std::chrono::steady_clock::now();
        for (auto sent = std::uint64_t{0}; sent < cut.at;) {
            if (rate != 0 && sent != 0) {
                // Due times are measured from the start of the body rather than from the previous
                // slice, so late wake-ups do not add up. At 65536 bytes per second the second
                // slice is due after about 50 ms; the first goes out at once.
                auto const due =
                    start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>{static_cast<double>(sent) / static_cast<double>(rate)});
                if (due > std::chrono::steady_clock::now() && !co_await connection_.sleep_until(due)) {
                    co_return false;
                }
            }
            auto const size = std::min(slice, cut.at - sent);
            // buffer_body takes a mutable pointer but the serializer only reads through it.
            response.body().data = const_cast<char*>(body.data() + sent);
            response.body().size = static_cast<std::size_t>(size);
            // Tells the serializer that this slice is not the end, so it asks for another buffer
            // once the slice is written.
            response.body().more = true;
            auto const [ec, bytes] = co_await http::async_write(stream_, serializer, use_tuple);
            // need_buffer is the success case here: the slice went out and the serializer wants
            // more. Any other result ends the answer.
            if (ec != http::error::need_buffer) {
                co_return false;
            }
            sent += size;
        }

        // Both cuts return before the final write below, leaving the message unfinished for the
        // client. A cut at 0 skips the loop, so the client sees only the headers.
        switch (cut.kind) {
        case BodyCut::Kind::Stall:
            co_await wait_for_client_to_go();
            co_return false;
        case BodyCut::Kind::Close:
            connection_.close_now();
            co_return false;
        case BodyCut::Kind::None:
            break;
        }
        // An empty buffer without more to come completes the message. For a chunked response this
        // write sends the terminating chunk, without which the client would keep waiting.
        response.body().data = nullptr;
        response.body().size = 0;
        response.body().more = false;
        auto const [ec, bytes] = co_await http::async_write(stream_, serializer, use_tuple);
        co_return !ec;
    }

    // Reads and drops whatever the client sends until it closes the connection or the server stops.
    net::awaitable<void> wait_for_client_to_go()
    {
        auto scratch = std::array<char, 4096>{};
        for (;;) {
            // A pending read is how a close by the client becomes noticeable while the server
            // stays silent.
            auto const [ec, bytes] = co_await stream_.async_read_some(net::buffer(scratch), use_tuple);
            if (ec || connection_.aborted()) {
                co_return;
            }
        }
    }

    Stream& stream_;
    Connection& connection_;
    ServerContext& context_;
    // Lives as long as the session, since it may hold the beginning of the next request.
    beast::flat_buffer buffer_;
};

// Counts the connection and registers it for stopping while it lives.
class ConnectionScope
{
public:
    ConnectionScope(ServerContext& context, Connection& connection)
        : context_{context}
        , connection_{connection}
    {
        context_.recorder.connection_opened();
        context_.connections.add(connection_);
    }
    ~ConnectionScope()
    {
        // Undoes the constructor in reverse order. The scope must be declared after the
        // connection, so that it is destroyed first and the registry never refers to a dead
        // object.
        context_.connections.remove(connection_);
        context_.recorder.connection_closed();
    }
    ConnectionScope(ConnectionScope const&) = delete;
    ConnectionScope& operator=(ConnectionScope const&) = delete;

private:
    ServerContext& context_;
    Connection& connection_;
};

} // namespace

net::awaitable<void> serve_connection(tcp::socket socket, std::uint64_t id, ServerContext& context)
{
    if (context.tls == nullptr) {
        auto connection = Connection{id, socket};
        auto const scope = ConnectionScope{context, connection};
        // This choice is made before any byte is read, so a SOCKS5 client never enters the HTTP
        // loop.
        if (context.proxy && context.proxy->socks5) {
            co_await serve_socks5(socket, connection, context.recorder);
        } else {
            co_await Session<tcp::socket>{socket, connection, context}.run();
        }
        connection.close_now();
        co_return;
    }

    auto stream = beast::ssl_stream<tcp::socket>{std::move(socket), *context.tls};
    // The socket has been moved into the stream, so the connection must refer to the stream's
    // lowest layer and not to the parameter.
    auto connection = Connection{id, beast::get_lowest_layer(stream)};
    // Registered before the handshake, so that stopping the server also covers a client that stays
    // silent during it.
    auto const scope = ConnectionScope{context, connection};
    auto const [ec] = co_await stream.async_handshake(ssl::stream_base::server, use_tuple);
    // After a failed handshake there is no channel for an HTTP error, so the connection is just
    // closed.
    if (!ec && !connection.aborted()) {
        co_await Session<beast::ssl_stream<tcp::socket>>{stream, connection, context}.run();
    }
    // No TLS close_notify exchange: a client that never answers it would hold the connection open.
    connection.close_now();
}

} // namespace corvantile::test::detail
