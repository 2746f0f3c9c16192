#pragma once

#include "assets/Loader.h"

namespace Vornek::Core
{
    // Reads DirectDraw Surface files (the 124-byte header, with or without the "DX10" extension) into a texture,
    // every face and level uploaded, or into a pixmap, one selected face and level copied. The texture's clamp and
    // filter may come from the side file "<path>.meta". Anything that is not a DDS file is refused silently; a DDS
    // file this reader cannot use fails with one line ("Error: ..." or "Unknown texture format N").
    class DDSTextureLoader : public Loader
    {
    public:
        DDSTextureLoader();
        // A pixmap target receives the face and level named by its own `layer` and `miplevel`, so one loader
        // serves every thread without state of its own.
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags) override;
    };
}
