// libFuzzer target: the texture-loader plug-in's image decoding. Any bytes are decoded to an image of the size it
// reports, or refused with a reason; nothing may crash, overrun or leak.

#include "plugins/FITextureLoader/ImageCodecs.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FITextureLoader::DecodedImage image;
    std::string error;
    if (FITextureLoader::DecodeImage(data, size, image, error))
    {
        if (!image.rgba || image.width <= 0 || image.height <= 0)
            std::abort();
        volatile uint8_t last = image.rgba.get()[image.ByteSize() - 1];
        (void)last;
    }
    else if (error.empty())
        std::abort();
    return 0;
}
