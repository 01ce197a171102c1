#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::test {

// One request as the test server received it.
struct RecordedRequest
{
    std::string method;
    std::string target;    // as sent: origin-form, absolute-form (proxy) or authority (CONNECT)
    unsigned version = 11; // 11 for HTTP/1.1, 10 for HTTP/1.0
    std::vector<std::pair<std::string, std::string>> headers; // in the order received
    std::string body;
    std::uint64_t connection = 0; // the accepted connection that carried it, numbered from 1 per server

    // The first header of this name (case-insensitive).
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
    // The key of the per-path records: see request_path.
    [[nodiscard]] std::string path() const { return request_path(target); }

    // The target without its query; the path of an absolute-form target; a CONNECT authority unchanged.
    [[nodiscard]] static std::string request_path(std::string_view target);
};

// Recorder: the test server's records of requests and connections.
//
// Thread safety: every member may be called from any thread; the copies returned are the caller's.
class Recorder
{
public:
    // Stores the request and returns how many requests its path has had, this one included.
    std::size_t record(RecordedRequest request);
    void connection_opened();
    void connection_closed();
    // Counts an answer as in progress until the returned value is gone.
    [[nodiscard]] std::shared_ptr<void> answering();
    // Forgets the requests and counts; the peak restarts from the connections open now.
    void reset();

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] std::size_t request_count(std::string_view path) const;
    [[nodiscard]] std::size_t open_connections() const;
    [[nodiscard]] std::size_t peak_connections() const;
    [[nodiscard]] std::size_t accepted_connections() const;
    // The most answers that were in progress at one time (requests read and not yet fully answered).
    [[nodiscard]] std::size_t peak_answers() const;

    [[nodiscard]] bool
    wait_for_requests(std::string_view path, std::size_t count, std::chrono::milliseconds timeout) const;
    [[nodiscard]] bool wait_for_open_connections(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    [[nodiscard]] bool wait(std::chrono::milliseconds timeout, std::function<bool()> const& done) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, std::size_t, std::less<>> counts_;
    std::size_t open_ = 0;
    std::size_t peak_ = 0;
    std::size_t accepted_ = 0;
    std::size_t answers_ = 0;
    std::size_t peak_answers_ = 0;
};

} // namespace corvantile::test
