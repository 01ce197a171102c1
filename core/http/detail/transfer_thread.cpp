#include "core/http/detail/transfer_thread.hpp"

#include "core/http/detail/curl_errors.hpp"
#include "core/http/detail/curl_global.hpp"
#include "core/http/detail/easy_options.hpp"
#include "core/http/detail/header_collector.hpp"
#include "core/http/detail/transfer_state.hpp"
#include "core/http/headers.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// REDIRECTS
//   libcurl's own redirect following is off. When the headers of a 301, 302, 303, 307 or 308 response with a
//   Location end, the hop is marked as a redirect and its body discarded; when that hop is done (its connection
//   back in the pool), Location is resolved against the hop's URL by the URL layer, which refuses anything but
//   http and https (a request marked https_only refuses http too), and the same easy handle is added again for
//   the new URL with the options of that hop (easy_options.cpp: proxy of the hop's scheme, or the one a lookup
//   named for it, credentials and Cookie only for the request's own origin).
//   The 11th redirect in a row fails the request. Only the final response's status and headers reach the reader.
//
// TIME LIMITS
//   Checked here on every turn of the loop, which never sleeps longer than 250 ms while a limit runs. The
//   response limit counts from the submission until the final headers, redirects included. The stall limit
//   counts from the last body byte; a transfer paused because its reader's buffer is full is exempt, and its
//   count restarts when it is resumed. A transfer that passes a limit is removed at once and its connection
//   closed.

namespace corvantile::http::detail {

namespace {

using SteadyClock = std::chrono::steady_clock;

auto constexpr MaxRedirects = 10U;
// The longest wait for sockets while a time limit runs: how late a passed limit may be noticed.
auto constexpr DeadlinePollInterval = std::chrono::milliseconds{250};
// The share of a transfer's ring that wakes its waiting reader at once, without waiting for libcurl to return:
// enough to make a wake-up worth its context switches, little enough to leave libcurl room while the reader is
// being scheduled.
auto constexpr ReaderWakeShare = std::size_t{4};
// With no time limit to watch, the loop sleeps until libcurl or a command needs it.
auto constexpr IdlePollInterval = std::chrono::milliseconds{10'000};

bool is_followed_redirect(long status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

class TransferThread::Loop
{
public:
    // One transfer while it runs on the thread. Owned by the loop; libcurl's callbacks get a pointer to it.
    struct ActiveTransfer
    {
        enum class Phase
        {
            Headers,      // waiting for a response's headers
            RedirectBody, // a redirect's headers are in; its body is discarded
            Body,         // the final response: its body goes to the reader
        };

        ActiveTransfer(Loop& l, std::shared_ptr<TransferState> s)
            : loop(l)
            , state(std::move(s))
            , current_url(state->request().url)
        {}
        ActiveTransfer(ActiveTransfer const&) = delete;
        ActiveTransfer& operator=(ActiveTransfer const&) = delete;
        ActiveTransfer(ActiveTransfer&&) = delete;
        ActiveTransfer& operator=(ActiveTransfer&&) = delete;
        ~ActiveTransfer()
        {
            curl_easy_cleanup(easy);
            curl_slist_free_all(header_list);
        }

        Loop& loop;
        std::shared_ptr<TransferState> state;
        CURL* easy = nullptr;
        curl_slist* header_list = nullptr;
        std::array<char, CURL_ERROR_SIZE> error_buffer{};

        url::Url current_url;
        std::shared_ptr<ProxyRoutes const> routes; // those in force when the transfer started, for every hop
        bool awaiting_route = false;               // its hop waits for the lookup threads
        unsigned redirects = 0;
        Phase phase = Phase::Headers;
        HeaderCollector headers; // of the response being received

        SteadyClock::time_point started;
        SteadyClock::time_point last_data;
        bool paused = false; // by CURL_WRITEFUNC_PAUSE, until the reader asks for more
        bool dirty = false;  // bytes were added that the reader has not been told about
    };

    explicit Loop(TransferThread& owner)
        : owner_(owner)
    {
        init_curl_once();
        multi_ = curl_multi_init();
        if (multi_ == nullptr) {
            throw std::runtime_error("libcurl could not create a multi handle");
        }
        // Parallel requests get their own connections: no HTTP/2 multiplexing onto one connection.
        curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
    }
    Loop(Loop const&) = delete;
    Loop& operator=(Loop const&) = delete;
    Loop(Loop&&) = delete;
    Loop& operator=(Loop&&) = delete;

    ~Loop()
    {
        end_all();
        curl_multi_cleanup(multi_);
    }

    void wakeup() noexcept { curl_multi_wakeup(multi_); }

    void run()
    {
        std::vector<Command> commands;
        while (owner_.take_commands(commands)) {
            now_ = SteadyClock::now();
            for (auto& command : commands) {
                handle(command);
            }
            commands.clear();

            int running = 0;
            curl_multi_perform(multi_, &running);
            flush_dirty();
            finish_done_transfers();

            now_ = SteadyClock::now();
            check_time_limits();

            curl_multi_poll(multi_, nullptr, 0, static_cast<int>(poll_interval().count()), nullptr);
        }
        end_all();
    }

private:
    void handle(Command& command)
    {
        switch (command.kind) {
        case Command::Kind::Submit:
            start(std::move(command.state));
            return;
        case Command::Kind::Cancel:
            if (auto* transfer = find(command.state.get())) {
                end(*transfer, Error{ErrorKind::Cancelled, "Request cancelled"}, true);
            }
            return;
        case Command::Kind::Resume:
            if (auto* transfer = find(command.state.get()); transfer != nullptr && transfer->paused) {
                resume(*transfer);
            }
            return;
        case Command::Kind::Route:
            if (auto* transfer = find(command.state.get()); transfer != nullptr && transfer->awaiting_route) {
                transfer->awaiting_route = false;
                add_hop(*transfer,
                        command.route ? HopProxy{.server = std::move(command.route)} : environment_hop(*transfer));
            }
            return;
        }
    }

    ActiveTransfer* find(TransferState* state) noexcept
    {
        auto const it = active_.find(state);
        return it == active_.end() ? nullptr : it->second.get();
    }

    void start(std::shared_ptr<TransferState> state)
    {
        auto transfer = std::make_unique<ActiveTransfer>(*this, std::move(state));
        auto& t = *transfer;
        t.started = now_;
        t.easy = curl_easy_init();
        if (t.easy == nullptr) {
            t.state->finish(Error{ErrorKind::Other, "libcurl could not create a transfer"});
            return;
        }
        curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, t.error_buffer.data());
        curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &Loop::on_body);
        curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(t.easy, CURLOPT_HEADERFUNCTION, &Loop::on_header);
        curl_easy_setopt(t.easy, CURLOPT_HEADERDATA, &t);
        if (auto const code = set_transfer_options(t.easy, owner_.config(), t.state->request().method);
            code != CURLE_OK) {
            t.state->finish(error_from_curl(code, t.error_buffer.data()));
            return;
        }
        t.routes = owner_.routes();
        auto* key = t.state.get();
        active_.emplace(key, std::move(transfer));
        begin_hop(t);
    }

    // The hop's proxy by the environment's routes: that of its scheme, with their exceptions.
    static HopProxy environment_hop(ActiveTransfer const& t)
    {
        return HopProxy{.server = t.routes->for_scheme(t.current_url.scheme()), .no_proxy = t.routes->no_proxy};
    }

    // Adds the hop of t.current_url to libcurl, once its proxy is known: at once, or after a lookup.
    void begin_hop(ActiveTransfer& t)
    {
        if (t.routes->follows_system && owner_.lookups_) {
            t.awaiting_route = true;
            auto& owner = owner_;
            owner_.lookups_->start(t.current_url.href(),
                                   [&owner, state = t.state](std::optional<ProxyServer> route) mutable {
                                       owner.post(Command{Command::Kind::Route, std::move(state), std::move(route)});
                                   });
            return;
        }
        add_hop(t, environment_hop(t));
    }

    void add_hop(ActiveTransfer& t, HopProxy const& proxy)
    {
        auto code = set_hop_options(t.easy, t.state->request(), t.current_url, proxy, t.header_list);
        if (code == CURLE_OK && curl_multi_add_handle(multi_, t.easy) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
        }
        if (code != CURLE_OK) {
            end(t, error_from_curl(code, t.error_buffer.data()), true);
        }
    }

    void resume(ActiveTransfer& t)
    {
        t.state->clear_pause();
        t.paused = false;
        t.last_data = now_;
        // May deliver the bytes libcurl held back straight into on_body, which may pause the transfer again.
        if (auto const code = curl_easy_pause(t.easy, CURLPAUSE_CONT); code != CURLE_OK) {
            end(t, error_from_curl(code, t.error_buffer.data()), true);
        }
    }

    // Removes the transfer from libcurl and from the loop and tells the reader how it ended. With
    // `close_connection` its connection is closed instead of going back to the pool.
    void end(ActiveTransfer& t, std::optional<Error> error, bool close_connection)
    {
        if (close_connection) {
            curl_easy_setopt(t.easy, CURLOPT_FORBID_REUSE, 1L);
        }
        curl_multi_remove_handle(multi_, t.easy);
        if (t.dirty) {
            std::erase(dirty_, &t);
        }
        auto state = t.state;
        active_.erase(state.get()); // cleans up the easy handle
        state->finish(std::move(error));
    }

    void end_all()
    {
        while (!active_.empty()) {
            end(*active_.begin()->second, Error{ErrorKind::Cancelled, "Client stopped"}, true);
        }
    }

    void flush_dirty()
    {
        for (auto* t : dirty_) {
            t->dirty = false;
            t->state->notify_data();
        }
        dirty_.clear();
    }

    void finish_done_transfers()
    {
        // Messages do not survive the removal of their handle: take them all first.
        std::vector<std::pair<CURL*, CURLcode>> done;
        int left = 0;
        while (auto const* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg == CURLMSG_DONE) {
                done.emplace_back(message->easy_handle, message->data.result);
            }
        }
        for (auto const& [easy, result] : done) {
            char* pointer = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &pointer);
            auto& t = *reinterpret_cast<ActiveTransfer*>(pointer);
            if (result != CURLE_OK) {
                end(t, transfer_error(t, result), false);
            } else if (t.phase == ActiveTransfer::Phase::RedirectBody) {
                follow_redirect(t);
            } else {
                if (t.phase == ActiveTransfer::Phase::Headers) {
                    publish_head(t); // a response libcurl ended without the end of its headers
                }
                end(t, std::nullopt, false);
            }
        }
    }

    // libcurl refuses a response header line longer than CURL_MAX_HTTP_HEADER with CURLE_OUT_OF_MEMORY and no
    // text of its own; the user is told what the server sent, not that memory ran out.
    static Error transfer_error(ActiveTransfer const& t, CURLcode code)
    {
        if (code == CURLE_OUT_OF_MEMORY && t.phase == ActiveTransfer::Phase::Headers) {
            return Error{ErrorKind::Other, "Response header too large"};
        }
        return error_from_curl(code, t.error_buffer.data());
    }

    void follow_redirect(ActiveTransfer& t)
    {
        if (t.redirects == MaxRedirects) {
            end(t, Error{ErrorKind::TooManyRedirects, fmt::format("Too many redirects: more than {}", MaxRedirects)},
                false);
            return;
        }
        auto next = t.current_url.resolve(*t.headers.location());
        if (!next) {
            auto const kind = next.error().kind == url::UrlErrorKind::UnsupportedScheme ? ErrorKind::ProtocolRefused
                                                                                        : ErrorKind::Other;
            end(t, Error{kind, fmt::format("Redirect refused: {}", next.error().message)}, false);
            return;
        }
        if (t.state->request().https_only && next->scheme() != "https") {
            end(t, Error{ErrorKind::ProtocolRefused, fmt::format("Redirect refused: {} is not https", next->href())},
                false);
            return;
        }
        curl_multi_remove_handle(multi_, t.easy);
        t.current_url = std::move(*next);
        ++t.redirects;
        t.phase = ActiveTransfer::Phase::Headers;
        t.headers.clear();
        t.error_buffer[0] = '\0';
        begin_hop(t);
    }

    void check_time_limits()
    {
        auto const& config = owner_.config();
        std::vector<std::pair<ActiveTransfer*, Error>> expired;
        for (auto const& [key, transfer] : active_) {
            auto& t = *transfer;
            if (t.phase != ActiveTransfer::Phase::Body) {
                if (config.response_timeout && now_ - t.started >= *config.response_timeout) {
                    expired.emplace_back(
                        &t, Error{ErrorKind::Timeout, fmt::format("Operation timed out after {} ms without a response",
                                                                  config.response_timeout->count())});
                }
            } else if (config.stall_timeout && !t.paused && now_ - t.last_data >= *config.stall_timeout) {
                expired.emplace_back(
                    &t, Error{ErrorKind::Timeout, fmt::format("Operation timed out: no data received for {} ms",
                                                              config.stall_timeout->count())});
            }
        }
        for (auto& [t, error] : expired) {
            end(*t, std::move(error), true);
        }
    }

    [[nodiscard]] std::chrono::milliseconds poll_interval() const noexcept
    {
        auto const& config = owner_.config();
        auto const watching = !active_.empty() && (config.response_timeout || config.stall_timeout);
        return watching ? DeadlinePollInterval : IdlePollInterval;
    }

    void publish_head(ActiveTransfer& t)
    {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        ResponseHead head;
        head.status = static_cast<unsigned>(status);
        for (auto& [name, value] : t.headers.take_fields()) {
            head.headers.add(std::move(name), std::move(value));
        }
        head.final_url = t.current_url.href();
        t.phase = ActiveTransfer::Phase::Body;
        t.last_data = now_;
        t.state->publish_head(std::move(head));
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* context)
    {
        auto& t = *static_cast<ActiveTransfer*>(context);
        auto const length = size * count;
        // Lines after the final head are the trailers of a chunked body: not reported.
        if (t.phase != ActiveTransfer::Phase::Body && t.headers.add({data, length}) == HeaderCollector::Line::End) {
            end_of_headers(t);
        }
        return length;
    }

    static void end_of_headers(ActiveTransfer& t)
    {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) {
            t.headers.clear(); // an interim response; the real one follows
            return;
        }
        if (is_followed_redirect(status) && t.headers.location()) {
            t.phase = ActiveTransfer::Phase::RedirectBody;
            return;
        }
        t.loop.publish_head(t);
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* context)
    {
        auto& t = *static_cast<ActiveTransfer*>(context);
        auto const length = size * count;
        auto& ring = t.state->ring();
        if (t.phase != ActiveTransfer::Phase::Body || ring.capacity() == 0) {
            return length; // a redirect's body, or bytes after the head of a HEAD answer
        }
        if (ring.free_space() < length && t.state->pause_if_full(length)) {
            t.paused = true;
            return CURL_WRITEFUNC_PAUSE; // libcurl keeps these bytes and offers them again after the resume
        }
        ring.write(std::span{reinterpret_cast<std::byte const*>(data), length});
        t.state->add_received(length);
        t.last_data = t.loop.now_;
        // A waiting reader is woken as soon as a quarter of the ring is filled, so that it drains the ring while
        // libcurl goes on reading; what is left below that share is announced after curl_multi_perform.
        t.state->notify_data(ring.capacity() / ReaderWakeShare);
        if (!t.dirty) {
            t.dirty = true;
            t.loop.dirty_.push_back(&t);
        }
        return length;
    }

    TransferThread& owner_;
    CURLM* multi_ = nullptr;
    std::unordered_map<TransferState*, std::unique_ptr<ActiveTransfer>> active_;
    std::vector<ActiveTransfer*> dirty_;
    SteadyClock::time_point now_ = SteadyClock::now();
};

TransferThread::TransferThread(TransferConfig config)
    : config_(std::move(config))
    , routes_(std::make_shared<ProxyRoutes const>(config_.proxy))
    , loop_(std::make_unique<Loop>(*this))
    , lookups_(config_.system_lookup ? std::make_unique<ProxyLookups>(config_.system_lookup) : nullptr)
    , thread_([this] { loop_->run(); })
{}

TransferThread::~TransferThread()
{
    {
        std::lock_guard lock(commands_mutex_);
        stopping_ = true;
    }
    loop_->wakeup();
    thread_.join();
    lookups_.reset(); // the commands its last answers post are dropped with the queue
}

void TransferThread::set_routes(ProxyRoutes routes)
{
    auto replacement = std::make_shared<ProxyRoutes const>(std::move(routes));
    auto const lock = std::scoped_lock{routes_mutex_};
    routes_ = std::move(replacement);
}

std::shared_ptr<ProxyRoutes const> TransferThread::routes() const
{
    auto const lock = std::scoped_lock{routes_mutex_};
    return routes_;
}

void TransferThread::submit(std::shared_ptr<TransferState> state)
{
    post(Command{Command::Kind::Submit, std::move(state)});
}

void TransferThread::cancel(std::shared_ptr<TransferState> state)
{
    post(Command{Command::Kind::Cancel, std::move(state)});
}

void TransferThread::resume(std::shared_ptr<TransferState> state)
{
    post(Command{Command::Kind::Resume, std::move(state)});
}

void TransferThread::post(Command command)
{
    {
        std::lock_guard lock(commands_mutex_);
        commands_.push_back(std::move(command));
    }
    loop_->wakeup();
}

bool TransferThread::take_commands(std::vector<Command>& out)
{
    out.clear();
    std::lock_guard lock(commands_mutex_);
    if (stopping_) {
        return false;
    }
    out.swap(commands_);
    return true;
}

} // namespace corvantile::http::detail
