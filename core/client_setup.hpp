#pragma once

#include "core/core_context.hpp"
#include "core/http/client_options.hpp"
#include "types/core_error.hpp"
#include "types/settings.hpp"

#include <functional>
#include <optional>

namespace corvantile::core {

// How the core sets up its HTTP clients (the shared one and each streaming download's).
//
// RULES
//   Every client follows the proxy choice of the settings in force, asks the desktop's proxy configuration
//   (CoreContext::proxy_lookup) where that choice is the system's, and then takes the context's adjustment
//   (tests). A proxy choice is checked before it is stored: a manual proxy text that does not parse is refused with
//   the client's own message ("Invalid HTTP proxy: {}" first, then "Invalid HTTPS proxy: {}").

// The adjustment of a client's options after its defaults and its proxy choice are set.
[[nodiscard]] std::function<void(http::ClientOptions&)> client_adjustment(CoreContext const& context);

// The proxy choice a client of the core follows for the settings' `proxy`, after the context's adjustment.
[[nodiscard]] std::optional<types::ProxySettings> client_proxy(CoreContext const& context,
                                                               types::ProxySettings const& proxy);

// Unknown with the client's message when a client could not be built with `proxy`; reads no environment.
[[nodiscard]] types::Result<void> check_proxy_settings(types::ProxySettings const& proxy);

} // namespace corvantile::core
