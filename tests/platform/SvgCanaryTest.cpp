#include <gtest/gtest.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>

namespace
{
    const char* const kIcon =
        "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
        "<rect x='0' y='0' width='16' height='8' fill='#ff0000'/>"
        "<circle cx='8' cy='12' r='3' fill='#0000ff'/></svg>";

    uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
    {
        cairo_surface_flush(surface);
        auto row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
}

TEST(SvgCanary, RasterisesAnIconAtTwiceItsSize)
{
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(kIcon), std::strlen(kIcon), &error);
    ASSERT_NE(handle, nullptr) << (error ? error->message : "");

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, 32, 32};
    ASSERT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, &error)) << (error ? error->message : "");

    EXPECT_EQ(PixelAt(surface, 16, 4), 0xFFFF0000u);   // top half: opaque red
    EXPECT_EQ(PixelAt(surface, 16, 24), 0xFF0000FFu);  // circle centre: opaque blue
    EXPECT_EQ(PixelAt(surface, 1, 30), 0x00000000u);   // outside every shape: transparent

    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
}
