/*
 * Sets the world through RenderModel, then queues a culling command that gives the culling twin
 * its patch layout.
 */
#include "render/RenderTerrain.h"

#include "culling/CullingCommands.h"
#include "culling/CullingTerrain.h"

namespace Vornek::Render
{
    void RenderTerrain::SetWorld(std::shared_ptr<RenderWorld> renderworld)
    {
        RenderModel::SetWorld(std::move(renderworld));
        // Twin, size and cells are captured by value, so the command reads nothing from the
        // terrain when it runs.
        Culling::AddCullingCommand([twin = std::dynamic_pointer_cast<Culling::CullingTerrain>(cullingnode),
                                    size = resolution.x, cells = patchsize] {
            if (twin)
                twin->SetPatchLayout(size, cells, cells);
        });
    }
}
