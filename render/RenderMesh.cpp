#include "render/RenderMesh.h"

#include "culling/CullingSurface.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    RenderMesh::RenderMesh() : cullingsurface(std::make_shared<Culling::CullingSurface>())
    {
    }

    void RenderMesh::Initialize()
    {
        initialized = true;
        SendCullingTwin();
        ReportTwinCall(this, "RenderMesh::Initialize", TwinText(primitivetype));
    }

    void RenderMesh::QueueData(std::vector<GPUVertex> vertices, std::vector<uint32_t> indices, const Vec3& min,
                               const Vec3& max, std::vector<GPUPrimitive> primitives)
    {
        boundsmin = min;
        boundsmax = max;
        ReportTwinCall(this, "RenderMesh::QueueData",
                       TwinArguments(unsigned(vertices.size()), unsigned(indices.size()), unsigned(primitives.size())));
        queued = std::make_shared<Upload>(Upload{std::move(vertices), std::move(indices), std::move(primitives)});
    }

    void RenderMesh::SetPrimitiveKind(int kind)
    {
        primitivekind = kind;
        SendCullingFilter();
        ReportTwinCall(this, "RenderMesh::SetPrimitiveKind", TwinText(kind));
    }

    void RenderMesh::SetSkinned(bool value)
    {
        skinned = value;
        SendCullingSkinned();
        ReportTwinCall(this, "RenderMesh::SetSkinned", TwinText(value));
    }

    void RenderMesh::SetMaterial(std::shared_ptr<RenderMaterial> value)
    {
        if (value == material)
            return;
        material = std::move(value);
        SendCullingMaterial();
        ReportTwinCall(this, "RenderMesh::SetMaterial", TwinText(static_cast<const void*>(material.get())));
    }

    void RenderMesh::SetRenderLayers(unsigned layers)
    {
        renderlayers = layers;
        SendCullingLayers();
        ReportTwinCall(this, "RenderMesh::SetRenderLayers", TwinText(layers));
    }

    void RenderMesh::SetSurfaceFactor(float factor)
    {
        surfacefactor = factor;
        SendCullingValue();
        ReportTwinCall(this, "RenderMesh::SetSurfaceFactor", TwinText(factor));
    }

    void RenderMesh::Release()
    {
        queued.reset();
        ReportTwinCall(this, "RenderMesh::Release");
    }
}
