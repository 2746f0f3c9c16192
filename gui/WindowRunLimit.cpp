/*
 * Ends a run after a set number of frames, first saving the window's picture as a PNG if a path
 * was given. `Ends` is meant to be called once a frame, as each call counts as one. The limit is
 * shared by the whole process, so calls for several windows add up.
 */
#include "gui/WindowRunLimit.h"

#include "core/Print.h"
#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "platform/NativeImage.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Vornek
{
    namespace
    {
        // A capture is read back a frame or two after it is asked for; past this many it is not coming.
        constexpr int CaptureWaitFrames = 30;

        struct Limit
        {
            int frames = 0;
            std::string capturepath;
            int counted = 0;
        };

        Limit& CurrentLimit()
        {
            static Limit limit;
            return limit;
        }
    }

    void WindowRunLimit::Set(int frames, std::string capturepath)
    {
        // Setting a limit starts the count again from 0. Fewer than 1 frame means no limit.
        CurrentLimit() = Limit{frames, std::move(capturepath), 0};
    }

    bool WindowRunLimit::Ends(Window& window)
    {
        Limit& limit = CurrentLimit();
        if (limit.frames < 1)
            return false;
        ++limit.counted;
        // With 100 frames, calls 1 to 100 go on and call 101 ends the run or asks for the capture.
        // Calls 102 to 131 look for the result, and the last of them gives up.
        if (limit.counted <= limit.frames)
            return false;
        if (limit.capturepath.empty())
            return true;
        const auto framebuffer = window.GetFramebuffer();
        if (!framebuffer)
        {
            Print(std::string("Error: The window has no framebuffer to capture."));
            return true;
        }
        if (limit.counted == limit.frames + 1)
        {
            framebuffer->Capture();
            return false;
        }
        if (WriteCapture(window))
            return true;
        if (limit.counted > limit.frames + CaptureWaitFrames)
        {
            Print(std::string("Error: No frame was captured."));
            return true;
        }
        return false;
    }

    // Pixmaps of a window's capture hold BGRA rows, the byte order of ARGB words.
    bool WindowRunLimit::WriteCapture(Window& window)
    {
        // `Ends` has already checked that there is a framebuffer.
        const auto captures = window.GetFramebuffer()->GetCaptures();
        if (captures.empty())
            return false;
        const Pixmap& capture = *captures.back();
        std::vector<uint32_t> argb(size_t(capture.size.x) * size_t(capture.size.y));
        std::memcpy(argb.data(), capture.pixels->Data(), argb.size() * 4);
        // Alpha is forced to opaque, so the picture shows no transparency.
        for (auto& pixel : argb)
            pixel |= 0xFF000000u;
        const auto image = Platform::NativeImage::FromArgb(capture.size.x, capture.size.y, argb.data());
        if (!image || !image->SavePng(CurrentLimit().capturepath))
            Print("Error: The capture could not be written to \"" + CurrentLimit().capturepath + "\".");
        return true;
    }
}
