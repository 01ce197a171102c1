#pragma once

#include "core/engine/request_auth.hpp"
#include "core/storage/persistence.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace corvantile::core {

// The saved login for `url`: of the logins that match it (storage::site_credential_matches), the first by
// domain. Its last use is stamped by a task spawned on `executor` whose outcome nobody waits for. None when no
// login matches, and when the logins cannot be read ("Failed to look up credentials for URL: {}" at warn level):
// the download then goes on without one. The login is meant for the host of `url` alone.
[[nodiscard]] boost::asio::awaitable<std::optional<engine::SiteLogin>>
find_credential_for_url(storage::Persistence persistence, boost::asio::any_io_executor executor, std::string url);

} // namespace corvantile::core
