/*
 * Builds the smaller mipmap levels by halving an uncompressed image step by step, encoding each
 * result only on its way into the output list.
 */
#include "image/MipmapGeneration.h"

#include "image/Pixmap.h"

#include <algorithm>

namespace Vornek
{
    MipmapFailure AppendMipmaps(const std::shared_ptr<Pixmap>& level, TextureFormat format, int count,
                                std::vector<std::shared_ptr<Pixmap>>& levels)
    {
        std::shared_ptr<Pixmap> working = IsBlockFormat(level->format) ? level->Convert(TEXTURE_RGBA) : level;
        if (!working)
            return MipmapFailure::Decompress;
        for (int made = 0; made < count; ++made)
        {
            // The floor of 1 keeps narrow images valid: 5 x 2 gives 2 x 1, then 1 x 1.
            working = working->Resize(std::max(working->size.x / 2, 1), std::max(working->size.y / 2, 1), 1);
            if (!working)
                return MipmapFailure::Resize;
            // Only `next` is ever encoded; `working` stays uncompressed because the next round
            // resizes it.
            std::shared_ptr<Pixmap> next = working;
            if (IsBlockFormat(format))
            {
                next = working->Convert(format);
                if (!next)
                    return MipmapFailure::Compress;
            }
            levels.push_back(std::move(next));
        }
        return MipmapFailure::None;
    }
}
