/*
 * Keeps copies and counts of what the server received, and lets other threads wait for them. One
 * mutex guards the state; recording a request and opening or closing a connection wake the waiters
 * after releasing it. Requests are counted by path without the query, so an absolute-form target
 * and its origin-form count together.
 */
#include "tests/support/http_test_server_records.hpp"

#include <algorithm>
#include <cctype>

namespace corvantile::test {

std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    auto const same_name = [name](auto const& field) {
        // Given both ends of both names, std::equal is false when their lengths differ.
        return std::equal(field.first.begin(), field.first.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    auto const found = std::find_if(headers.begin(), headers.end(), same_name);
    if (found == headers.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string RecordedRequest::request_path(std::string_view target)
{
    if (auto const scheme_end = target.find("://"); scheme_end != std::string_view::npos && !target.starts_with('/')) {
        auto const path_start = target.find('/', scheme_end + 3);
        target = path_start == std::string_view::npos ? std::string_view{"/"} : target.substr(path_start);
    }
    return std::string{target.substr(0, target.find('?'))};
}

std::size_t Recorder::record(RecordedRequest request)
{
    auto number = std::size_t{};
    {
        auto const lock = std::scoped_lock{mutex_};
        auto const path = request.path();
        auto const found = counts_.find(path);
        number = found == counts_.end() ? counts_.emplace(path, 1).first->second : ++found->second;
        requests_.push_back(std::move(request));
    }
    changed_.notify_all();
    return number;
}

void Recorder::connection_opened()
{
    {
        auto const lock = std::scoped_lock{mutex_};
        ++open_;
        ++accepted_;
        peak_ = std::max(peak_, open_);
    }
    changed_.notify_all();
}

void Recorder::connection_closed()
{
    {
        auto const lock = std::scoped_lock{mutex_};
        --open_;
    }
    changed_.notify_all();
}

std::shared_ptr<void> Recorder::answering()
{
    {
        auto const lock = std::scoped_lock{mutex_};
        ++answers_;
        peak_answers_ = std::max(peak_answers_, answers_);
    }
    // A shared pointer holding null still runs its deleter when the last copy goes, so it can
    // serve as a counter guard. It refers to this recorder, which must outlive it.
    return std::shared_ptr<void>(nullptr, [this](void*) {
        auto const lock = std::scoped_lock{mutex_};
        --answers_;
    });
}

void Recorder::reset()
{
    auto const lock = std::scoped_lock{mutex_};
    requests_.clear();
    counts_.clear();
    // Open connections and running answers are kept, not zeroed: their ends still decrement the
    // counts, and an unsigned zero would wrap.
    peak_ = open_;
    peak_answers_ = answers_;
    accepted_ = 0;
}

std::vector<RecordedRequest> Recorder::requests() const
{
    auto const lock = std::scoped_lock{mutex_};
    return requests_;
}

std::size_t Recorder::request_count(std::string_view path) const
{
    auto const lock = std::scoped_lock{mutex_};
    auto const found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

std::size_t Recorder::open_connections() const
{
    auto const lock = std::scoped_lock{mutex_};
    return open_;
}

std::size_t Recorder::peak_connections() const
{
    auto const lock = std::scoped_lock{mutex_};
    return peak_;
}

std::size_t Recorder::peak_answers() const
{
    auto const lock = std::scoped_lock{mutex_};
    return peak_answers_;
}

std::size_t Recorder::accepted_connections() const
{
    auto const lock = std::scoped_lock{mutex_};
    return accepted_;
}

bool Recorder::wait_for_requests(std::string_view path, std::size_t count, std::chrono::milliseconds timeout) const
{
    // Runs with mutex_ held, so it reads counts_ directly; request_count would lock the same mutex
    // again.
    return wait(timeout, [&] {
        auto const found = counts_.find(path);
        return found != counts_.end() && found->second >= count;
    });
}

bool Recorder::wait_for_open_connections(std::size_t count, std::chrono::milliseconds timeout) const
{
    // An exact match: a count that is reached and left again between two checks goes unnoticed.
    return wait(timeout, [&] { return open_ == count; });
}

bool Recorder::wait(std::chrono::milliseconds timeout, std::function<bool()> const& done) const
{
    auto lock = std::unique_lock{mutex_};
    // Checks before the first wait, so a condition already met returns at once, and once more at
    // the timeout.
    return changed_.wait_for(lock, timeout, done);
}

} // namespace corvantile::test
