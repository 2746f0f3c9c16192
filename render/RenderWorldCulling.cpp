#include "render/RenderWorld.h"

#include "culling/CullingCommands.h"
#include "culling/CullingSurface.h"
#include "culling/CullingWorld.h"
#include "render/RenderMesh.h"
#include "render/RenderOctreeNode.h"

namespace Vornek::Render
{
    void RenderWorld::SendCullingOctree()
    {
        Culling::AddCullingCommand([twin = cullingworld, root = octree ? octree->cullingnode : nullptr] {
            twin->SetOctree(root);
        });
    }

    void RenderWorld::SendCullingSubWorld(const std::shared_ptr<RenderWorld>& other)
    {
        if (other)
            Culling::AddCullingCommand([twin = cullingworld, sub = other->cullingworld] { twin->AddSubWorld(sub); });
    }

    void RenderWorld::SendCullingSky()
    {
        Culling::AddCullingCommand([twin = cullingworld, surface = skymesh ? skymesh->cullingsurface : nullptr,
                                    mesh = std::weak_ptr<RenderMesh>(skymesh)] { twin->SetSkyMesh(surface, mesh); });
    }

    void RenderWorld::SendCullingBackground(bool present)
    {
        // The sky's material is the one its culling surface carries; it is looked up on the culling thread, in
        // command order, so a material the sky mesh received earlier is the one used.
        Culling::AddCullingCommand([twin = cullingworld, present] {
            twin->SetEnvironmentMap(present && twin->skysurface ? twin->skysurface->material : nullptr);
        });
    }
}
