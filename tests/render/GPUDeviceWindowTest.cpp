// The GPU device opening for a real SDL window on the X server.

#include "GpuFixture.h"
#include "platform/SdlEvents.h"

#include <SDL2/SDL.h>

using namespace Vornek;

TEST(DeviceWindowDisplay, OpensForAnSdlWindowAndPresentsToItsSurface)
{
    Testing::GpuEnvironment environment;
    ASSERT_TRUE(Platform::Sdl::Require(SDL_INIT_VIDEO)) << SDL_GetError();
    // Another SDL video driver, such as the dummy one, would not give the X11 window this test is
    // about.
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SDL_Window* window = SDL_CreateWindow("Vornek device", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 48,
                                          SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        // This scope ends the life of the device before the window is destroyed, because the
        // device's surface belongs to that window.
        auto device = std::make_shared<Render::GPUDevice>();
        auto log = device->GetValidationLog();
        EXPECT_TRUE(device->CreateInstance(window, true));
        EXPECT_NE(device->surface, VK_NULL_HANDLE);
        EXPECT_FALSE(device->presentmodes.empty());
        VkBool32 presents = VK_FALSE;
        // Asks Vulkan itself whether the chosen queue family can present to this surface,
        // independently of what the device recorded.
        vkGetPhysicalDeviceSurfaceSupportKHR(device->physicaldevice, device->graphicsqueuefamily, device->surface,
                                             &presents);
        EXPECT_TRUE(presents);
        // A second window gets a surface of its own from the same device.
        SDL_Window* second = SDL_CreateWindow("Vornek second", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 32,
                                              32, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
        ASSERT_NE(second, nullptr);
        VkSurfaceKHR surface = device->CreateSurface(second);
        EXPECT_NE(surface, VK_NULL_HANDLE);
        // The caller owns the surface from CreateSurface. It has to be destroyed before its window
        // and while the instance still exists.
        vkDestroySurfaceKHR(device->instance, surface, nullptr);
        SDL_DestroyWindow(second);

        std::weak_ptr<Render::GPUDevice> watch = device;
        device->Shutdown();
        environment.Manager()->device.reset();
        // The last known reference goes here, so that the log read below includes messages from
        // destruction.
        device.reset();
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
