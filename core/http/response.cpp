/*
 * Ties the lifetime of a running transfer to one movable object. Reads and byte counts are
 * forwarded to the shared transfer state, and the destructor and move assignment both go through
 * release(), which abandons that state. An empty state pointer marks a response that was moved
 * from: reading it gives a Cancelled error and its counts are zero.
 */
#include "core/http/response.hpp"

#include "core/http/detail/transfer_state.hpp"
#include "core/http/detail/transfer_thread.hpp"

namespace corvantile::http {

namespace {

Error released_error()
{
    return Error{ErrorKind::Cancelled, "Response moved or released"};
}

} // namespace

Response::Response(std::shared_ptr<detail::TransferThread> thread,
                   std::shared_ptr<detail::TransferState> state,
                   unsigned status,
                   Headers headers,
                   std::string final_url) noexcept
    : thread_(std::move(thread))
    , state_(std::move(state))
    , status_(status)
    , headers_(std::move(headers))
    , final_url_(std::move(final_url))
{}

// Moving empties the source's pointers, so its destructor abandons nothing and the transfer
// carries on under the new owner.
Response::Response(Response&& other) noexcept = default;

Response& Response::operator=(Response&& other) noexcept
{
    if (this != &other) {
        // The transfer held so far must be abandoned before its pointer is overwritten.
        release();
        thread_ = std::move(other.thread_);
        state_ = std::move(other.state_);
        status_ = other.status_;
        headers_ = std::move(other.headers_);
        final_url_ = std::move(other.final_url_);
    }
    return *this;
}

Response::~Response()
{
    release();
}

void Response::release() noexcept
{
    if (state_) {
        // Abandoning comes before either pointer is dropped, while the thread is still held for
        // the state to call.
        state_->abandon();
        state_.reset();
    }
    thread_.reset();
}

boost::asio::awaitable<Result<std::size_t>> Response::read(std::span<std::byte> buffer)
{
    if (!state_) {
        co_return released_error();
    }
    co_return co_await state_->read(buffer);
}

boost::asio::awaitable<Result<std::span<std::byte const>>> Response::peek()
{
    if (!state_) {
        co_return released_error();
    }
    co_return co_await state_->peek();
}

void Response::consume(std::size_t count)
{
    if (state_) {
        state_->consume(count);
    }
}

std::size_t Response::buffered_bytes() const noexcept
{
    return state_ ? state_->buffered_bytes() : 0;
}

std::uint64_t Response::received_bytes() const noexcept
{
    return state_ ? state_->received_bytes() : 0;
}

} // namespace corvantile::http
