#pragma once

#include <glib-object.h>

#include <memory>

namespace corvantile::platform {

// Owning pointers for what GLib (and the libraries built on it) hand over with "transfer full": the value is
// freed by its own free function on every way out of the scope that holds it.
//
// RULES
//   Adopt a value only where its reference is plainly ours. Where GTK takes ownership (a floating reference sunk by
//   a container, a value given to g_object_set_data_full), the raw pointer is handed over as GTK expects.
//   For a type without an alias here (WebKit's boxed types), name its free function: GlibOwned<T, free_fn>.
//
// Included only by sources that use GLib already; the headers the core sees stay free of it.

template<auto Free>
struct FreeWith
{
    template<typename T>
    void operator()(T* value) const noexcept
    {
        Free(value);
    }
};

template<typename T, auto Free>
using GlibOwned = std::unique_ptr<T, FreeWith<Free>>;

template<typename T>
using GlibMemory = GlibOwned<T, g_free>; // g_malloc'd memory, e.g. a decoded buffer
using GlibText = GlibMemory<gchar>;
using GlibStrings = GlibOwned<gchar*, g_strfreev>; // a NULL-terminated array of texts
using GlibError = GlibOwned<GError, g_error_free>;
using GlibVariant = GlibOwned<GVariant, g_variant_unref>;
using GlibBytes = GlibOwned<GBytes, g_bytes_unref>;
template<typename T>
using GlibObject = GlibOwned<T, g_object_unref>; // one reference to a GObject

} // namespace corvantile::platform
