#include "render/RenderMesh.h"

#include "culling/CullingCommands.h"
#include "culling/CullingMaterial.h"
#include "culling/CullingSurface.h"
#include "render/RenderMaterial.h"

namespace Vornek::Render
{
    void RenderMesh::SendCullingTwin()
    {
        if (auto owner = weak_from_this().lock())
            Culling::AddCullingCommand([twin = cullingsurface, self = std::weak_ptr<RenderMesh>(
                                            std::static_pointer_cast<RenderMesh>(owner))] { twin->SetRenderTwin(self); });
        SendCullingMaterial();
    }

    void RenderMesh::SendCullingMaterial()
    {
        Culling::AddCullingCommand([twin = cullingsurface, value = material ? material->cullingmaterial : nullptr] {
            twin->SetMaterial(value);
        });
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
        Culling::AddCullingCommand([twin = cullingsurface, value = surfacefactor] { twin->SetSurfaceValue(value); });
    }

    void RenderMesh::SendCullingFilter()
    {
        Culling::AddCullingCommand([twin = cullingsurface, value = primitivekind] { twin->SetDrawFilter(value); });
    }

    void RenderMesh::SendCullingDrawRange(const Culling::SurfaceDrawRange& range)
    {
        Culling::AddCullingCommand([twin = cullingsurface, range] { twin->SetDrawRange(range); });
    }
}
