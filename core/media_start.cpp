// Core::start_media_download: the streaming road's entrance, which the streaming job completes. Until then no
// streaming download can be started.

#include "core/core.hpp"

namespace corvantile::core {

boost::asio::awaitable<types::Result<types::Download>> Core::start_media_download(MediaStartRequest request) const
{
    co_return types::CoreError{types::CoreError::InvalidOperation{"streaming downloads are not available yet: " +
                                                                  std::move(request.master_url)}};
}

} // namespace corvantile::core
