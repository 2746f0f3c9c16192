/*
 * Fills a table of librsvg functions by looking their names up at run time, so that callers reach
 * the library only through the pointers Get returns.
 */
#include "platform/SvgLibrary.h"

namespace Vornek::Platform
{
    const SvgLibrary* SvgLibrary::Get()
    {
        // The run-time name of the library the build's headers belong to.
        return SystemLibraryCalls<SvgLibrary>("librsvg-2.so.2");
    }

    // True only when all six calls are found. The chain stops at the first missing name, so the
    // pointers after it stay null and the table must not be used.
    bool SvgLibrary::Find(const SharedLibrary& library)
    {
        return library.Find("rsvg_handle_new_from_data", new_from_data) && library.Find("rsvg_handle_set_dpi", set_dpi) &&
               library.Find("rsvg_handle_get_intrinsic_size_in_pixels", get_intrinsic_size_in_pixels) &&
               library.Find("rsvg_handle_get_intrinsic_dimensions", get_intrinsic_dimensions) &&
               library.Find("rsvg_handle_get_geometry_for_element", get_geometry_for_element) &&
               library.Find("rsvg_handle_render_document", render_document);
    }
}
