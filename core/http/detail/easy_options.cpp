#include "core/http/detail/easy_options.hpp"

#include "core/http/headers.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <string>

namespace corvantile::http::detail {

namespace {

// libcurl reads at most this much from a socket at once; big reads keep the per-byte cost of a fast transfer low
// (fewer receive calls and loop turns). It hands the bytes on in pieces of at most 16 KiB whatever this size.
auto constexpr CurlBufferBytes = 512L * 1024L;
// TCP keep-alive: the first probe after 15 s of silence, then every 15 s, and the connection is dropped after 3
// unanswered probes.
auto constexpr KeepAliveIdleSecs = 15L;
auto constexpr KeepAliveIntervalSecs = 15L;
auto constexpr KeepAliveProbes = 3;
// An idle pooled connection older than this is closed instead of reused.
auto constexpr IdleConnectionMaxAgeSecs = 90L;

// Remembers the first failing setopt so that a chain of them can be checked once.
class OptionSetter
{
public:
    explicit OptionSetter(CURL* easy) noexcept
        : easy_(easy)
    {}

    template<class Value>
    void operator()(CURLoption option, Value value) noexcept
    {
        auto const code = curl_easy_setopt(easy_, option, value);
        if (code != CURLE_OK && result_ == CURLE_OK) {
            result_ = code;
        }
    }

    [[nodiscard]] CURLcode result() const noexcept { return result_; }

private:
    CURL* easy_;
    CURLcode result_ = CURLE_OK;
};

// libcurl 7.88 has no option for the probe count.
int set_keepalive_probes(void* /*context*/, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN) {
        int const probes = KeepAliveProbes;
        // A failure only leaves the system's count in place.
        static_cast<void>(setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes));
    }
    return CURL_SOCKOPT_OK;
}

// Headers that carry a caller's identity and so, like basic authentication, stay with their origin.
bool is_credential_header(std::string_view name) noexcept
{
    return header_name_equals(name, "Cookie") || header_name_equals(name, "Authorization");
}

curl_slist* append(curl_slist* list, std::string const& line, bool& failed) noexcept
{
    auto* const extended = curl_slist_append(list, line.c_str());
    if (extended == nullptr) {
        failed = true;
        return list;
    }
    return extended;
}

} // namespace

CURLcode set_transfer_options(CURL* easy, TransferConfig const& config, Method method)
{
    OptionSetter set{easy};
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L); // followed hop by hop by the transfer thread
    set(CURLOPT_BUFFERSIZE, CurlBufferBytes);
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, KeepAliveIdleSecs);
    set(CURLOPT_TCP_KEEPINTVL, KeepAliveIntervalSecs);
    set(CURLOPT_SOCKOPTFUNCTION, &set_keepalive_probes);
    set(CURLOPT_MAXAGE_CONN, IdleConnectionMaxAgeSecs);
    if (config.connect_timeout) {
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.connect_timeout->count()));
    }
    if (config.user_agent) {
        set(CURLOPT_USERAGENT, config.user_agent->c_str());
    }
    // No Accept-Encoding is sent (CURLOPT_ACCEPT_ENCODING stays unset) and bodies are passed on as they come.
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (!config.ca_bundle.empty()) {
        // The bundle lives in the client's configuration, which outlives every transfer: no copy per handle.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): libcurl only reads a CURL_BLOB_NOCOPY blob
        curl_blob blob{const_cast<char*>(config.ca_bundle.data()), config.ca_bundle.size(), CURL_BLOB_NOCOPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
        set(CURLOPT_PROXY_CAINFO_BLOB, &blob);
    }
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (method == Method::Head) {
        set(CURLOPT_NOBODY, 1L);
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    return set.result();
}

CURLcode set_hop_options(CURL* easy,
                         PreparedRequest const& request,
                         url::Url const& target,
                         HopProxy const& hop_proxy,
                         curl_slist*& headers)
{
    OptionSetter set{easy};
    auto const href = target.without_fragment().href();
    set(CURLOPT_URL, href.c_str());

    // Setting CURLOPT_PROXY and CURLOPT_NOPROXY always, even to the empty text, keeps libcurl from reading the
    // environment itself on every transfer.
    auto const& proxy = hop_proxy.server;
    set(CURLOPT_PROXY, proxy ? proxy->url.c_str() : "");
    set(CURLOPT_NOPROXY, hop_proxy.no_proxy.c_str());
    if (proxy && proxy->auth) {
        set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        set(CURLOPT_PROXYUSERNAME, proxy->auth->user.c_str());
        set(CURLOPT_PROXYPASSWORD, proxy->auth->password.c_str());
    } else {
        set(CURLOPT_PROXYUSERNAME, static_cast<char const*>(nullptr));
        set(CURLOPT_PROXYPASSWORD, static_cast<char const*>(nullptr));
    }

    auto const same_origin = target.origin() == request.url.origin();
    if (request.basic_auth && same_origin) {
        set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        set(CURLOPT_USERNAME, request.basic_auth->user.c_str());
        set(CURLOPT_PASSWORD, request.basic_auth->password.c_str());
    } else {
        set(CURLOPT_USERNAME, static_cast<char const*>(nullptr));
        set(CURLOPT_PASSWORD, static_cast<char const*>(nullptr));
    }

    bool failed = false;
    curl_slist* list = nullptr;
    bool has_accept = false;
    for (auto const& [name, value] : request.headers) {
        if (!same_origin && is_credential_header(name)) {
            continue;
        }
        has_accept = has_accept || header_name_equals(name, "Accept");
        // "Name;" is libcurl's way to send a header with an empty value ("Name:" would remove the header).
        auto line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        list = append(list, line, failed);
    }
    if (!has_accept) {
        list = append(list, "Accept: */*", failed);
    }
    set(CURLOPT_HTTPHEADER, list);
    curl_slist_free_all(headers);
    headers = list;
    if (failed && set.result() == CURLE_OK) {
        return CURLE_OUT_OF_MEMORY;
    }
    return set.result();
}

} // namespace corvantile::http::detail
