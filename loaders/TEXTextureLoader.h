#pragma once

#include "assets/Loader.h"

namespace Vornek::Core
{
    // Reads the earlier texture format TEX (version 1) into a texture, every face and level uploaded, or into a
    // pixmap, the face and level named by the pixmap's own `layer` and `miplevel`. Other files are refused
    // silently; a TEX file this reader cannot use fails with an "Error: ..." line. Every level must have the size
    // its place in the chain gives it, and hold exactly that image's bytes.
    class TEXTextureLoader : public Loader
    {
    public:
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags) override;
    };
}
