// libFuzzer target: SVG icon documents as an icon reads them. A document is parsed, its size checked against the
// image caps before anything is drawn, and drawn at a scale that keeps the drawing small; nothing may crash, overrun
// or leak.

#include "image/ImageLimits.h"
#include "platform/SvgImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto image = Vornek::Platform::SvgImage::Parse(data, size);
    if (!image || !Vornek::ImageExtentAllowed(image->Width(), image->Height()))
        return 0;
    // At most 64 pixels a side, so each input draws quickly.
    const double largest = std::max(image->Width(), image->Height());
    const float scale = float(std::min(1.0, 64.0 / largest));
    const int width = std::max(1, int(std::lround(image->Width() * scale)));
    const int height = std::max(1, int(std::lround(image->Height() * scale)));
    std::vector<uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    image->Render(scale, width, height, rgba.data());
    return 0;
}
