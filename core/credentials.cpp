// Core::list_credentials, save_credential and delete_credential: the saved site logins.

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/storage/credential_rows.hpp"

namespace corvantile::core {

// A coroutine that reads parts_ through this handle when it runs, so the handle must outlive the
// wait.
boost::asio::awaitable<types::Result<std::vector<types::SiteCredential>>> Core::list_credentials() const
{
    co_return co_await storage::list_credentials(parts_->persistence);
}

boost::asio::awaitable<types::Result<types::SiteCredential>>
Core::save_credential(types::SiteCredential credential) const
{
    // Taken by value, the login lives in this coroutine's frame until it is moved on.
    co_return co_await storage::save_site_credential(parts_->persistence, std::move(credential));
}

// Emits no event, unlike delete_download().
boost::asio::awaitable<types::Result<void>> Core::delete_credential(types::Uuid id) const
{
    co_return co_await storage::delete_site_credential(parts_->persistence, id);
}

} // namespace corvantile::core
