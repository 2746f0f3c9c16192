/*
 * Passes a render mesh's state to its culling twin as commands put in a queue, not as direct
 * calls. Each command holds the twin by shared pointer, so the twin lasts until the command has
 * run. Values are copied when the command is posted, so later changes to the mesh's fields don't
 * alter what was sent.
 */
#include "render/RenderMesh.h"

#include "culling/CullingCommands.h"
#include "culling/CullingMaterial.h"
#include "culling/CullingSurface.h"
#include "render/RenderMaterial.h"

namespace Vornek::Render
{
    void RenderMesh::SendCullingTwin()
    {
        // A mesh that no shared pointer owns yet skips the back link and sends only its material.
        // The link is weak because the mesh already owns the twin, and a waiting command must not
        // keep the mesh alive.
        if (auto owner = weak_from_this().lock())
            Culling::AddCullingCommand([twin = cullingsurface, self = std::weak_ptr<RenderMesh>(
                                            std::static_pointer_cast<RenderMesh>(owner))] { twin->SetRenderTwin(self); });
        SendCullingMaterial(material);
    }

    void RenderMesh::SendCullingMaterial(const std::shared_ptr<RenderMaterial>& sent)
    {
        Culling::AddCullingCommand([twin = cullingsurface, value = sent ? sent->cullingmaterial : nullptr] {
            twin->SetMaterial(value);
        });
    }

    void RenderMesh::SendCullingFlags(unsigned flags)
    {
        Culling::AddCullingCommand([twin = cullingsurface, flags] { twin->SetSurfaceFlags(flags); });
    }

    void RenderMesh::SendCullingLayers()
    {
        Culling::AddCullingCommand([twin = cullingsurface, value = renderlayers] { twin->SetRenderLayers(value); });
    }

    void RenderMesh::SendCullingSkinned()
    {
        Culling::AddCullingCommand([twin = cullingsurface, value = skinned] { twin->SetSkinned(value); });
    }

    void RenderMesh::SendCullingValue()
    {
        Culling::AddCullingCommand([twin = cullingsurface, value = surfacevalue] { twin->SetSurfaceValue(value); });
    }

    void RenderMesh::SendCullingFilter()
    {
        Culling::AddCullingCommand([twin = cullingsurface, value = drawfilter] { twin->SetDrawFilter(value); });
    }

    void RenderMesh::SendCullingDrawRange(const Culling::SurfaceDrawRange& range)
    {
        Culling::AddCullingCommand([twin = cullingsurface, range] { twin->SetDrawRange(range); });
    }
}
