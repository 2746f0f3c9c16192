#pragma once

#include "platform/SharedLibrary.h"

#include <librsvg/rsvg.h>

namespace Vornek::Platform
{
    // The SVG library, opened on first use rather than by the program loader: it brings some fifteen libraries of
    // its own (text layout and shaping, Unicode tables, an XML reader). The calls are the library's own, looked up
    // once.
    struct SvgLibrary
    {
        // The library's calls; null when it cannot be opened (printed once). Safe on any thread.
        static const SvgLibrary* Get();
        bool Find(const SharedLibrary& library);

        decltype(&rsvg_handle_new_from_data) new_from_data = nullptr;
        decltype(&rsvg_handle_set_dpi) set_dpi = nullptr;
        decltype(&rsvg_handle_get_intrinsic_size_in_pixels) get_intrinsic_size_in_pixels = nullptr;
        decltype(&rsvg_handle_get_intrinsic_dimensions) get_intrinsic_dimensions = nullptr;
        decltype(&rsvg_handle_get_geometry_for_element) get_geometry_for_element = nullptr;
        decltype(&rsvg_handle_render_document) render_document = nullptr;
    };
}
