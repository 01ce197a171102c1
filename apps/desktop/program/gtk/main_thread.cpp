/*
 * Queues the work as a GLib source that owns a heap copy of it: the source runs it once, and its
 * destroy notify deletes it.
 */
#include "apps/desktop/program/gtk/main_thread.hpp"

#include <memory>
#include <utility>

namespace corvantile::desktop::gtk {

void run_on_main_thread(std::function<void()> work, int priority)
{
    using Work = std::function<void()>;
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            (*static_cast<Work*>(data))();
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Work>(std::move(work)).release(), [](gpointer data) { delete static_cast<Work*>(data); });
}

} // namespace corvantile::desktop::gtk
