#pragma once

#include "core/http/detail/transfer_config.hpp"
#include "core/http/detail/transfer_state.hpp"
#include "core/url/url.hpp"

#include <curl/curl.h>

#include <optional>
#include <string>

namespace corvantile::http::detail {

// The options of one easy handle that hold for every hop of its transfer: fixed headers and limits, TLS,
// keep-alive, the allowed protocols, the buffer size. Callbacks and the error buffer are the caller's.
[[nodiscard]] CURLcode set_transfer_options(CURL* easy, TransferConfig const& config, Method method);

// The proxy of one hop and the hosts that go straight to their server all the same (curl's NO_PROXY syntax).
struct HopProxy
{
    std::optional<ProxyServer> server{};
    std::string no_proxy{};
};

// The options that follow the URL fetched by one hop: the URL, its proxy, and the credentials and Cookie header
// of the request, which are set only while the hop's origin is the request's own. Builds the hop's header list
// into `headers` (freeing the previous one after libcurl has let go of it).
[[nodiscard]] CURLcode set_hop_options(CURL* easy,
                                       PreparedRequest const& request,
                                       url::Url const& target,
                                       HopProxy const& proxy,
                                       curl_slist*& headers);

} // namespace corvantile::http::detail
