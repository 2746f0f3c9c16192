// Canary: an SDL window on the X server takes a Vulkan surface from the software driver and shows what cairo drew.

#include "SoftwareVulkan.h"

// gtest comes before the X11 headers, whose macros (None, Bool, Status) would clash with it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Vornek::Tests;

namespace
{
    constexpr int WindowWidth = 160;
    constexpr int WindowHeight = 120;

    struct Rgb
    {
        int red, green, blue;
    };

    constexpr Rgb Background{20, 40, 60};
    constexpr Rgb Rectangle{230, 120, 20};
    constexpr int RectangleLeft = 40, RectangleTop = 30, RectangleWidth = 80, RectangleHeight = 60;

    // A colour channel (0-255) from a pixel value, given the visual's mask for that channel; -1 when the visual has
    // no such mask (not a true-colour screen).
    int channel(unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return -1;
        const int shift = std::countr_zero(mask);
        const unsigned long maximum = mask >> shift;
        return static_cast<int>(((pixel & mask) >> shift) * 255 / maximum);
    }

    bool near(const Rgb& actual, const Rgb& expected)
    {
        return std::abs(actual.red - expected.red) <= 1 && std::abs(actual.green - expected.green) <= 1 &&
               std::abs(actual.blue - expected.blue) <= 1;
    }

    std::ostream& operator<<(std::ostream& out, const Rgb& colour)
    {
        return out << "(" << colour.red << "," << colour.green << "," << colour.blue << ")";
    }

    class WindowSurfaceDisplay : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
            // Present through the X11 framebuffer (plain image uploads), not through an accelerated renderer.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << "SDL_Init: " << SDL_GetError() << " (is an X server running?)";
            window = SDL_CreateWindow("Vornek canary", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WindowWidth,
                                      WindowHeight, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
            ASSERT_NE(window, nullptr) << "SDL_CreateWindow: " << SDL_GetError();

            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << "SDL_GetWindowWMInfo: " << SDL_GetError();
            ASSERT_EQ(info.subsystem, SDL_SYSWM_X11) << "the window is not an X11 window";
            xDisplay = info.info.x11.display;
            xWindow = info.info.x11.window;
            ASSERT_EQ(DefaultDepth(xDisplay, DefaultScreen(xDisplay)), 24)
                << "the X server's screen must be 24 bits deep (xvfb-run's default)";
            keepContentsWhenCovered();
        }

        // Tests run in parallel on one X server, so another test's window may cover this one. With backing store
        // the server keeps the covered part, and reading the window back still returns what was drawn into it.
        void keepContentsWhenCovered() const
        {
            XSetWindowAttributes attributes{};
            attributes.backing_store = Always;
            XChangeWindowAttributes(xDisplay, xWindow, CWBackingStore, &attributes);
        }

        ~WindowSurfaceDisplay() override
        {
            if (surface)
                vkDestroySurfaceKHR(instance, surface, nullptr);
            if (instance)
                vkDestroyInstance(instance, nullptr);
            if (window)
                SDL_DestroyWindow(window);
            SDL_Quit();
        }

        // The instance extensions SDL needs to make a surface for this window.
        std::vector<const char*> surfaceExtensions() const
        {
            unsigned count = 0;
            std::vector<const char*> names;
            if (SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr))
            {
                names.resize(count);
                SDL_Vulkan_GetInstanceExtensions(window, &count, names.data());
            }
            return names;
        }

        bool anyQueueFamilyPresents(VkPhysicalDevice device) const
        {
            uint32_t count = 0;
            vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
            for (uint32_t family = 0; family < count; ++family)
            {
                VkBool32 supported = VK_FALSE;
                checkVk(vkGetPhysicalDeviceSurfaceSupportKHR(device, family, surface, &supported),
                        "vkGetPhysicalDeviceSurfaceSupportKHR");
                if (supported)
                    return true;
            }
            return false;
        }

        // The back buffer: a cairo image surface with a filled rectangle on a plain background.
        static cairo_surface_t* paintBackBuffer()
        {
            cairo_surface_t* backBuffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, WindowWidth, WindowHeight);
            cairo_t* cr = cairo_create(backBuffer);
            cairo_set_source_rgb(cr, Background.red / 255.0, Background.green / 255.0, Background.blue / 255.0);
            cairo_paint(cr);
            cairo_set_source_rgb(cr, Rectangle.red / 255.0, Rectangle.green / 255.0, Rectangle.blue / 255.0);
            cairo_rectangle(cr, RectangleLeft, RectangleTop, RectangleWidth, RectangleHeight);
            cairo_fill(cr);
            cairo_destroy(cr);
            cairo_surface_flush(backBuffer);
            return backBuffer;
        }

        // Copies the back buffer to the window's surface and shows it. Cairo's RGB24 is SDL's RGB888 (xRGB words).
        void present(cairo_surface_t* backBuffer) const
        {
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
                cairo_image_surface_get_data(backBuffer), WindowWidth, WindowHeight, 32,
                cairo_image_surface_get_stride(backBuffer), SDL_PIXELFORMAT_RGB888);
            ASSERT_NE(source, nullptr) << SDL_GetError();
            SDL_Surface* windowSurface = SDL_GetWindowSurface(window);
            ASSERT_NE(windowSurface, nullptr) << "SDL_GetWindowSurface: " << SDL_GetError();
            EXPECT_EQ(SDL_BlitSurface(source, nullptr, windowSurface, nullptr), 0) << SDL_GetError();
            EXPECT_EQ(SDL_UpdateWindowSurface(window), 0) << "SDL_UpdateWindowSurface: " << SDL_GetError();
            SDL_FreeSurface(source);
        }

        // The colour the X server holds for a window pixel.
        Rgb readBack(int x, int y) const
        {
            XSync(xDisplay, False);
            XImage* image = XGetImage(xDisplay, xWindow, x, y, 1, 1, AllPlanes, ZPixmap);
            if (!image)
            {
                ADD_FAILURE() << "XGetImage returned nothing";
                return {-1, -1, -1};
            }
            const unsigned long pixel = XGetPixel(image, 0, 0);
            const Rgb colour{channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                             channel(pixel, image->blue_mask)};
            XDestroyImage(image);
            return colour;
        }

        SDL_Window* window = nullptr;
        Display* xDisplay = nullptr;
        Window xWindow = 0;
        VkInstance instance = VK_NULL_HANDLE;
        VkSurfaceKHR surface = VK_NULL_HANDLE;
    };

    TEST_F(WindowSurfaceDisplay, WindowTakesLavapipeSurfaceAndShowsCairoBackBuffer)
    {
        const std::vector<const char*> extensions = surfaceExtensions();
        ASSERT_FALSE(extensions.empty()) << "SDL_Vulkan_GetInstanceExtensions: " << SDL_GetError();
        instance = createVulkan13Instance(extensions);
        ASSERT_EQ(SDL_Vulkan_CreateSurface(window, instance, &surface), SDL_TRUE)
            << "SDL_Vulkan_CreateSurface: " << SDL_GetError();
        EXPECT_TRUE(anyQueueFamilyPresents(findSoftwareDevice(instance)))
            << "no queue family of the software device can present to the window";

        cairo_surface_t* backBuffer = paintBackBuffer();
        ASSERT_EQ(cairo_surface_status(backBuffer), CAIRO_STATUS_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(present(backBuffer));
        cairo_surface_destroy(backBuffer);

        const Rgb inside = readBack(RectangleLeft + RectangleWidth / 2, RectangleTop + RectangleHeight / 2);
        const Rgb outside = readBack(RectangleLeft / 2, RectangleTop / 2);
        EXPECT_TRUE(near(inside, Rectangle)) << "inside the rectangle the window shows " << inside;
        EXPECT_TRUE(near(outside, Background)) << "outside the rectangle the window shows " << outside;
    }
}
