/*
 * Stores resources and hooks by request path and picks the answer for a request. Registering a
 * path again replaces its earlier entry. answer() copies what it needs under the mutex and runs
 * hooks after releasing it; an empty result leaves the choice of answer to the caller.
 */
#include "tests/support/http_test_server_routes.hpp"

namespace corvantile::test {

void Routes::serve(std::string path, Resource resource)
{
    auto const lock = std::scoped_lock{mutex_};
    resources_.insert_or_assign(std::move(path), std::move(resource));
}

void Routes::on_request(std::string path, RequestHook hook)
{
    auto const lock = std::scoped_lock{mutex_};
    hooks_.insert_or_assign(std::move(path), std::make_shared<RequestHook const>(std::move(hook)));
}

void Routes::on_any_request(RequestHook hook)
{
    auto const lock = std::scoped_lock{mutex_};
    any_hook_ = hook ? std::make_shared<RequestHook const>(std::move(hook)) : nullptr;
}

void Routes::remove(std::string_view path)
{
    auto const lock = std::scoped_lock{mutex_};
    if (auto const found = resources_.find(path); found != resources_.end()) {
        resources_.erase(found);
    }
    if (auto const found = hooks_.find(path); found != hooks_.end()) {
        hooks_.erase(found);
    }
}

std::optional<Resource> Routes::answer(RecordedRequest const& request, std::size_t path_request_number) const
{
    auto const path = request.path();
    auto path_hook = SharedHook{};
    auto any_hook = SharedHook{};
    auto resource = std::optional<Resource>{};
    {
        // The mutex is not recursive, so a hook that calls serve() or remove() would deadlock if
        // this block also covered the hook calls. Copying the resource shares its body instead of
        // duplicating it.
        auto const lock = std::scoped_lock{mutex_};
        if (auto const found = hooks_.find(path); found != hooks_.end()) {
            path_hook = found->second;
        }
        any_hook = any_hook_;
        if (auto const found = resources_.find(path); found != resources_.end()) {
            resource = found->second;
        }
    }
    for (auto const& hook : {path_hook, any_hook}) {
        // Both tests are needed: the pointer is null when no hook is registered, and on_request()
        // also stores an empty function, which would throw if called.
        if (hook && *hook) {
            if (auto scripted = (*hook)(request, path_request_number)) {
                return scripted;
            }
        }
    }
    return resource;
}

} // namespace corvantile::test
