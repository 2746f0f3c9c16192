#pragma once

#include "core/WString.h"
#include "image/TextureFlags.h"

namespace Vornek
{
    // Applies the optional side file of a texture source, "<streampath>.meta": its "metaInfo"."texture" object may
    // add clamp flags ("clamp": [U, V, W], true adds the bit, nothing is ever removed) and replace the filter
    // ("filter": a number, fractions truncated). A missing file, a file that is not a JSON object and values of
    // other types change nothing. A stream without a path has no side file.
    void ApplyTextureSideFile(const WString& streampath, TextureFlags& flags, TextureFilter& filter);
}
