// Writes the split-sum BRDF look-up table of image-based lighting as a DDS file: brdflut <output.dds>.

#include "image/DdsWriter.h"
#include "image/Pixmap.h"
#include "image/TextureType.h"
#include "assets/AssetFlags.h"
#include "scene/BrdfLookup.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace Vornek;
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: brdflut <output.dds>\n");
        return 2;
    }
    const auto pixmap = CreateBrdfLookupPixmap(BrdfLookupSize, 1024);
    if (!pixmap || !SaveTexture(WString(argv[1]), TEXTURE_2D, {pixmap}, 1, SAVE_QUIET))
        return 1;
    return 0;
}
