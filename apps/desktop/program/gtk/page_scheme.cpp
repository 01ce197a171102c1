/*
 * Answers the web view's requests for the interface out of the embedded asset table. Registration
 * puts a copy of the table and the origin on the heap and gives it to the web context, which
 * passes it to the handler with each request. The handler checks the origin, loads the asset and
 * finishes the request once, with either a response or an error.
 */
#include "apps/desktop/program/gtk/page_scheme.hpp"

#include "apps/desktop/program/assets/assets.hpp"
#include "core/log/log.hpp"
#include "platform/glib_ptr.hpp"

#include <fmt/format.h>

#include <memory>
#include <string>

namespace corvantile::desktop::gtk {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};

// Each failure carries the same not-found code, and only the text tells them apart. WebKit copies
// the error, so it may be freed on return.
void fail(WebKitURISchemeRequest* request, std::string const& why)
{
    auto const error = platform::GlibError{g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str())};
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// What the scheme serves, kept by the context for its life.
struct PageSource
{
    host::assets::AssetTable files;
    std::string origin;
};

void serve(WebKitURISchemeRequest* request, gpointer data)
{
    auto const& source = *static_cast<PageSource const*>(data);
    auto const uri = std::string_view{webkit_uri_scheme_request_get_uri(request)};
    // The handler is called for the whole scheme, whatever host the address names, so the origin
    // is compared before the table is consulted.
    if (!uri.starts_with(source.origin)) {
        fail(request, fmt::format("No page at {}", uri));
        return;
    }
    auto const* path = webkit_uri_scheme_request_get_path(request);
    auto loaded = host::assets::load_asset(source.files, path == nullptr ? "/" : path);
    if (!loaded) {
        CV_LOG_ERROR(LogTarget, "Cannot serve {}: {}", uri, loaded.error().message);
        fail(request, loaded.error().message);
        return;
    }
    // WebKit may read the stream after this function has returned, so the body moves to the heap.
    // The stream holds the GBytes, and the GBytes deletes the string with its last reference; no
    // byte is copied on the way.
    auto* body = new std::string(std::move(loaded->body));
    auto const bytes = platform::GlibBytes{g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, body)};
    auto const stream = platform::GlibObject<GInputStream>{g_memory_input_stream_new_from_bytes(bytes.get())};
    auto const response = platform::GlibObject<WebKitURISchemeResponse>{
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get())))};
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto const& [name, value] : host::assets::response_headers(*loaded)) {
        soup_message_headers_append(headers, std::string{name}.c_str(), std::string{value}.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_response_set_content_type(response.get(), std::string{loaded->mime_type}.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace

void register_page_scheme(WebKitWebContext* context, AppConfiguration const& configuration)
{
    auto const scheme = std::string{configuration.scheme};
    // release() hands the source to WebKit, and the last argument is the notifier that deletes it
    // when the context drops the handler.
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), serve,
        std::make_unique<PageSource>(PageSource{configuration.page_files, std::string{configuration.page_origin}})
            .release(),
        [](gpointer source) { delete static_cast<PageSource*>(source); });
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    // WebKit lets only schemes marked this way take part in cross-origin resource sharing.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace corvantile::desktop::gtk
