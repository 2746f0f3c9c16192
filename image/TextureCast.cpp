#include "image/TextureCast.h"

namespace Vornek
{
    namespace
    {
        using Cast = Texture* (*)(Object&);
        // Constant-initialised, so it is null before any static initializer runs.
        constinit Cast textureCast = nullptr;
    }

    Texture* AsTexture(Object& object)
    {
        return textureCast ? textureCast(object) : nullptr;
    }

    void SetTextureCast(Texture* (*cast)(Object& object))
    {
        textureCast = cast;
    }
}
