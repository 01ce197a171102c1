/*
 * Answers the web view's requests for the program's own URI scheme from the embedded files.
 * register_page_scheme ties the scheme to serve, which checks the origin, loads the file and
 * finishes the request with a 200 response or, through fail, with an error. The configuration
 * travels as a raw pointer, so it must stay alive as long as the web context can call serve.
 */
#include "apps/desktop/host/gtk/page_scheme.hpp"

#include "apps/desktop/host/assets/assets.hpp"
#include "core/log/log.hpp"

#include <fmt/format.h>

#include <string>

namespace corvantile::desktop::gtk {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};

void fail(WebKitURISchemeRequest* request, std::string const& why)
{
    // Finishing the request does not take over the error, so it is freed here.
    auto* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data)
{
    auto const& configuration = *static_cast<AppConfiguration const*>(data);
    auto const uri = std::string_view{webkit_uri_scheme_request_get_uri(request)};
    if (!uri.starts_with(configuration.page_origin)) {
        fail(request, fmt::format("No page at {}", uri));
        return;
    }
    auto const* path = webkit_uri_scheme_request_get_path(request);
    auto loaded = host::assets::load_asset(configuration.page_files, path == nullptr ? "/" : path);
    if (!loaded) {
        CV_LOG_ERROR(LogTarget, "Cannot serve {}: {}", uri, loaded.error().message);
        fail(request, loaded.error().message);
        return;
    }
    // The body moves to a heap string that `bytes` points into without copying. Its free function
    // deletes the string with the last reference, which can be after this function returns,
    // because the stream holds one too.
    auto* body = new std::string(std::move(loaded->body));
    auto* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto const& [name, value] : host::assets::response_headers(*loaded)) {
        soup_message_headers_append(headers, std::string{name}.c_str(), std::string{value}.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_response_set_content_type(response, std::string{loaded->mime_type}.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These calls drop only the references made here: the response keeps the stream, and the
    // stream keeps the bytes. The headers are not released, since the response took them.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

} // namespace

void register_page_scheme(WebKitWebContext* context, AppConfiguration const& configuration)
{
    auto const scheme = std::string{configuration.scheme};
    // User data is a non-const pointer, hence the cast; serve casts it back to const and only
    // reads. No destroy function is given, because the context does not own the configuration.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                           const_cast<AppConfiguration*>(&configuration), nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace corvantile::desktop::gtk
