#pragma once

#include "tests/support/http_test_server_records.hpp"
#include "tests/support/http_test_server_resource.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::test {

// Scripts one answer. `path_request_number` counts the requests of the request's path since the last reset of
// the records, this one included (1 for the first). Return a resource to answer with it, or nothing to let the
// server answer as it would without the hook.
using RequestHook =
    std::function<std::optional<Resource>(RecordedRequest const& request, std::size_t path_request_number)>;

// Routes: the resources and hooks of a test server, by request path (RecordedRequest::path()).
//
// Thread safety: every member may be called from any thread. Hooks are called without the lock held, so a hook
//   may change the routes; the server calls them one at a time.
class Routes
{
public:
    void serve(std::string path, Resource resource);
    void on_request(std::string path, RequestHook hook);
    void on_any_request(RequestHook hook);
    // Removes the resource and the hook of this path.
    void remove(std::string_view path);

    // The hook of the path, else the hook for any path, else the resource served at the path.
    [[nodiscard]] std::optional<Resource> answer(RecordedRequest const& request, std::size_t path_request_number) const;

private:
    // Shared so that a hook keeps its captured state across calls and outlives a concurrent replacement.
    using SharedHook = std::shared_ptr<RequestHook const>;

    mutable std::mutex mutex_;
    std::map<std::string, Resource, std::less<>> resources_;
    std::map<std::string, SharedHook, std::less<>> hooks_;
    SharedHook any_hook_;
};

} // namespace corvantile::test
