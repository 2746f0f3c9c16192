#pragma once

#include "assets/Loader.h"

namespace Vornek::Core
{
    // Reads Wavefront OBJ files (by the path's extension "obj") with the MTL material libraries they name into a
    // model asset: one model whose meshes hold the faces, one mesh per object, material and primitive kind.
    // Positions and normals are mirrored into the engine's frame (x negated) with the winding reversed to match.
    // Library and texture paths stay inside the model's folder. Unreadable lines are skipped; the load fails only
    // for a stream that is not an OBJ file of a model asset.
    class OBJModelLoader : public Loader
    {
    public:
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags) override;
    };
}
