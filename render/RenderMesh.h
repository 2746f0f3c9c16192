#pragma once

#include "core/Object.h"
#include "math/Vec3.h"
#include "render/GPUPrimitive.h"
#include "render/GPUVertex.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Culling
{
    class CullingSurface;
    struct SurfaceDrawRange;
}

namespace Vornek::Render
{
    class RenderMaterial;

    // The render-thread twin of a mesh. Made with the mesh on the main thread (its primitive type is written before
    // it is shared), then changed only by commands. Until the renderer draws meshes each operation stores its values
    // and reports itself through the twin trace; the queued arrays wait here for the upload.
    class RenderMesh : public Object
    {
    public:
        RenderMesh();
        ~RenderMesh() override = default;

        virtual void Initialize();
        // Keeps the packed arrays for the next upload, replacing any queued before.
        virtual void QueueData(std::vector<GPUVertex> vertices, std::vector<uint32_t> indices, const Vec3& boundsmin,
                               const Vec3& boundsmax, std::vector<GPUPrimitive> primitives);
        virtual void SetSkinned(bool skinned);
        virtual void SetMaterial(std::shared_ptr<RenderMaterial> material);
        virtual void SetRenderLayers(unsigned layers);
        virtual void SetSurfaceFactor(float factor);
        // What the draw call feeds the pipeline: 4 quads (tessellated patches), 3 triangles.
        virtual void SetPrimitiveKind(int kind);
        // The twin's last command: drops a queued upload.
        virtual void Release();

        // Tells the culling twin where the uploaded data lies (after every upload): from then on it is drawn.
        void SendCullingDrawRange(const Culling::SurfaceDrawRange& range);

        // The culling twin, made with the twin.
        const std::shared_ptr<Culling::CullingSurface> cullingsurface;

        // 1 points, 2 lines, 3 triangles, 4 quads.
        int primitivetype = 3;

        struct Upload
        {
            std::vector<GPUVertex> vertices;
            std::vector<uint32_t> indices;
            std::vector<GPUPrimitive> primitives;
        };
        // The arrays waiting for the GPU; empty pointer when nothing is queued.
        std::shared_ptr<Upload> queued;
        Vec3 boundsmin;
        Vec3 boundsmax;

    protected:
        // Culling-side half of the twin's operations (render/RenderMeshCulling.cpp).
        void SendCullingTwin();
        void SendCullingMaterial();
        void SendCullingLayers();
        void SendCullingSkinned();
        void SendCullingValue();
        void SendCullingFilter();

        std::shared_ptr<RenderMaterial> material;
        unsigned renderlayers = 0xFFFFFFFFu;
        float surfacefactor = 1.0f;
        bool skinned = false;
        bool initialized = false;
        int primitivekind = 0;
    };
}
