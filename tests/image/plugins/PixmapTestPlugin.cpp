// A plug-in for the pixmap tests: it converts RGBA into RGB by filling every byte with 0x5A (so a test can tell its
// work from the engine's), and RGBA into BC2, which the engine cannot encode.
#include "assets/PluginSDK/PluginInterface.h"

#include <algorithm>
#include <cstring>
#include <string>

PLUGIN_EXPORT int GetPluginInfo(char* buffer, int capacity)
{
    const std::string text = R"({"plugin": {"title": "Pixmap test converter", "threadSafe": true}})";
    if (buffer && capacity > 0)
        std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), std::size_t(capacity)));
    return int(text.size());
}

PLUGIN_EXPORT int ConvertPixmap(int width, int height, int srcformat, const void* /*src*/, uint64_t /*srcsize*/,
    int dstformat, void* dst, uint64_t dstsize)
{
    if (srcformat != 37 || (dstformat != 23 && dstformat != 135))
        return 0;
    if (!dst)
        return 1;
    const uint64_t expected = dstformat == 23 ? uint64_t(width) * uint64_t(height) * 3
                                              : uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4) * 16;
    if (dstsize != expected)
        return 0;
    std::memset(dst, dstformat == 23 ? 0x5A : 0x11, dstsize);
    return 1;
}
