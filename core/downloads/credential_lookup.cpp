/*
 * Picks a saved login for a URL by reading the stored logins and testing them in order until one
 * matches. The caller gets the login at once, while its last use is stamped by a separate task. A
 * failed read and a search without a match both give an empty result, so the caller cannot tell
 * them apart.
 */
#include "core/downloads/credential_lookup.hpp"

#include "core/log/log.hpp"
#include "core/runtime/spawn.hpp"
#include "core/storage/credential_matching.hpp"
#include "core/storage/credential_rows.hpp"

#include <algorithm>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core"};

boost::asio::awaitable<void> touch_detached(storage::Persistence persistence, types::Uuid id)
{
    [[maybe_unused]] auto const touched = co_await storage::touch_site_credential(std::move(persistence), id);
}

} // namespace

boost::asio::awaitable<std::optional<engine::SiteLogin>>
find_credential_for_url(storage::Persistence persistence, boost::asio::any_io_executor executor, std::string url)
{
    auto const credentials = co_await storage::list_credentials(persistence);
    if (!credentials) {
        CV_LOG_WARN(LogTarget, "Failed to look up credentials for URL: {}", types::to_string(credentials.error()));
        co_return std::nullopt;
    }
    // The list comes ordered by domain, so the first match is the one whose domain sorts lowest.
    auto const match = std::find_if(credentials->begin(), credentials->end(), [&url](types::SiteCredential const& c) {
        return storage::site_credential_matches(c, url);
    });
    if (match == credentials->end()) {
        co_return std::nullopt;
    }
    // touch_detached takes the store and the id by value, so its coroutine frame keeps them after
    // this one has ended.
    runtime::spawn_detached(executor, touch_detached(std::move(persistence), match->id), "login last-use update");
    co_return engine::SiteLogin{match->username, match->password, engine::url_host(url).value_or("")};
}

} // namespace corvantile::core
