#pragma once

#include "image/TextureFormat.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Pixmap;

    enum class MipmapFailure
    {
        None,
        Decompress, // a block-format level could not be decoded
        Resize,
        Compress, // a level could not be encoded in the block format
    };

    // Appends the `count` levels below `level` to `levels`, each side halved from the one before (rounding down, at
    // least 1, as MipmapExtent), in `format`. A block-format level is decoded once; every smaller level is resized
    // from the decoded one before it and encoded again, so errors of the encoder do not add up. On failure the
    // levels made so far stay appended.
    MipmapFailure AppendMipmaps(const std::shared_ptr<Pixmap>& level, TextureFormat format, int count,
                                std::vector<std::shared_ptr<Pixmap>>& levels);
}
