#pragma once

#include "assets/Loader.h"

namespace Vornek::Core
{
    // Reads the earlier generation's material files: "key = value" lines, optionally headed by
    // "//Halvane Material File", taken by that header or the extension "mat". Fills textures, colour, blending,
    // shadow and culling, and records every setting as text in the material's properties. JSON and XML text is
    // refused. Texture names are looked up in the material's own folder only.
    class MATMaterialLoader : public Loader
    {
    public:
        MATMaterialLoader();
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags) override;
    };
}
