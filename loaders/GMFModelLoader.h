#pragma once

#include "assets/Loader.h"

namespace Vornek::Core
{
    // Turns a GMF2 block (the plug-in SDK's model container, from a file or a plug-in's answer) into a model asset:
    // textures, materials, meshes and a tree of models whose root becomes the asset's model. Every number in the
    // block that names a material, mesh or parent is checked, mesh indices must name vertices, the tree must have
    // no cycle; a block that breaks these fails with an "Error: ..." line. Texture levels are addresses in the
    // memory of whoever built the block, so they are followed only inside the block or in a plug-in's answer.
    class GMFModelLoader : public Loader
    {
    public:
        GMFModelLoader();
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags) override;
    };
}
