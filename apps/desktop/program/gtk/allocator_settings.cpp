/*
 * Pins glibc's two large-block thresholds through mallopt, which also switches off their automatic
 * adjustment.
 */
#include "apps/desktop/program/gtk/allocator_settings.hpp"

#include <malloc.h>

namespace corvantile::desktop::gtk {

void fix_allocator_thresholds()
{
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(OwnMappingBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(KeptAtTopBytes));
}

} // namespace corvantile::desktop::gtk
