/*
 * Turns a path into icon names, the names into a picture file of the current theme, and that file
 * into RGBA pixels in a pixmap. FileIconThread does the work for both loaders: LoadFileIcon calls
 * it directly, LoadFileIconAsync gives it to a new thread. A step that finds nothing ends the
 * chain with null.
 */
#include "client/FileIcon.h"

#include "core/Paths.h"
#include "core/Thread.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "platform/FileIcon.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace Vornek::Client
{
    namespace
    {
        // A picture larger than the size asked for shrinks to fit it, keeping its proportions.
        std::shared_ptr<Pixmap> FitInto(std::shared_ptr<Pixmap> pixmap, int size)
        {
            const int width = pixmap->size.x, height = pixmap->size.y;
            if (size >= width && size >= height)
                return pixmap;
            // Scales the shorter side by the factor that brings the longer one to size, but not
            // below 1: for size 48, 256 x 64 becomes 48 x 12 and 256 x 1 becomes 48 x 1.
            const auto shorter = [size](int side, int longer) {
                return std::max(1, int(std::lround(float(side) / float(longer) * float(size))));
            };
            if (height < width)
                return pixmap->Resize(size, shorter(height, width), 1);
            return pixmap->Resize(shorter(width, height), size, 1);
        }
    }

    std::shared_ptr<Object> FileIconThread(std::shared_ptr<Object> data)
    {
        const auto request = std::dynamic_pointer_cast<FileIconRequest>(data);
        if (!request || request->size < 1 || request->path.empty())
            return nullptr;
        const std::vector<std::string> names = Platform::FileIconNames(Core::NativePath(RealPath(request->path)));
        if (names.empty())
            return nullptr;
        const std::string file = Platform::FindThemedIcon(names, request->size, Platform::CurrentIconTheme());
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        if (file.empty() || !Platform::LoadIconImage(file, request->size, width, height, rgba))
            return nullptr;
        auto pixmap = CreatePixmap(width, height, TEXTURE_RGBA);
        // The copy below takes its length from rgba, so a pixmap buffer of another size would be
        // overrun or left partly unfilled.
        if (!pixmap || pixmap->pixels->GetSize() != uint64_t(rgba.size()))
            return nullptr;
        std::memcpy(pixmap->pixels->Data(), rgba.data(), rgba.size());
        return FitInto(pixmap, request->size);
    }

    std::shared_ptr<Pixmap> LoadFileIcon(const WString& path, int size)
    {
        auto request = std::make_shared<FileIconRequest>();
        request->path = path;
        request->size = size;
        return std::dynamic_pointer_cast<Pixmap>(FileIconThread(request));
    }

    std::shared_ptr<Thread> LoadFileIconAsync(const WString& path, int size)
    {
        auto request = std::make_shared<FileIconRequest>();
        request->path = path;
        request->size = size;
        return CreateThread(&FileIconThread, request, true);
    }
}
