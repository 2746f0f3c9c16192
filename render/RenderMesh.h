#pragma once

#include "core/Object.h"
#include "math/Vec3.h"
#include "render/vulkan/GPUPrimitive.h"
#include "render/vulkan/GPUVertex.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Culling
{
    class CullingSurface;
    struct SurfaceDrawRange;
}

namespace Vornek::Core
{
    class IDHandle;
}

namespace Vornek::Render
{
    class RenderMaterial;

    // The render-thread twin of a mesh: its geometry in the engine's shared vertex and index buffers, and the
    // material it draws with. Made with the mesh on the main thread (its primitive type is written before it is
    // shared), then changed only by commands. Geometry sent by the main thread waits in `queued`; once a frame the
    // newest of it is written into ranges of the shared buffers. Ranges that frames may still draw from are handed
    // to the render thread's retire list when the mesh moves or goes, never reused at once.
    class RenderMesh : public Object
    {
    public:
        RenderMesh();
        ~RenderMesh() override;
        RenderMesh(const RenderMesh&) = delete;
        RenderMesh& operator=(const RenderMesh&) = delete;

        // Draws with the default material until it is given one.
        virtual void Initialize();
        // Keeps the packed arrays for the next upload, replacing any queued before.
        virtual void QueueData(std::vector<GPUVertex> vertices, std::vector<uint32_t> indices, const Vec3& boundsmin,
                               const Vec3& boundsmax, std::vector<GPUPrimitive> primitives);
        virtual void SetSkinned(bool skinned);
        // An empty material draws with the default material.
        virtual void SetMaterial(std::shared_ptr<RenderMaterial> material);
        virtual void SetRenderLayers(unsigned layers);
        virtual void SetSurfaceValue(float value);
        // Handed to the culling twin as they stand; the render side keeps nothing.
        virtual void SetSurfaceFlags(unsigned flags);
        // Which of a terrain patch's two meshes the camera lists may draw: 4 the quad mesh, 3 the triangle mesh;
        // 0 always drawn. A mesh with 3 gets no triangle split of its quads.
        virtual void SetDrawFilter(int filter);
        // The twin's last command: drops a queued upload and waits in the released objects.
        virtual void Release();
        // Hooks of a mesh kind that keeps more than its shared-buffer ranges: FreeData runs before the sizes of an
        // upload change; the plain mesh keeps nothing else, so they do nothing and it is always ready.
        virtual void FreeData() {}
        virtual void Refresh() {}
        virtual bool IsReady(const std::shared_ptr<Object>& first, const std::shared_ptr<Object>& second,
                             const std::shared_ptr<Object>& third);
        virtual void Update() {}

        // Tells the culling twin where the uploaded data lies (after every upload): from then on it is drawn.
        void SendCullingDrawRange(const Culling::SurfaceDrawRange& range);

        // The culling twin, made with the twin.
        const std::shared_ptr<Culling::CullingSurface> cullingsurface;
        // Applies the queued geometry (render thread, once a frame, from the pending meshes); before the GPU device
        // exists it stays queued as well, to be written once there is a device.
        void UploadQueued();
        // The upload of one send: empty vertices keep what the mesh has; vertices without indices only count.
        void UploadData(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices,
                        const std::vector<GPUPrimitive>& primitives);
        bool HasData() const { return allocatedindexcount > 0 && vertexrange; }
        int CountVertices() const { return uploadedvertexcount; }
        int CountIndices() const { return uploadedindexcount; }
        std::shared_ptr<RenderMaterial> GetMaterial() const { return material; }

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

        // Where the mesh's geometry lies in the shared buffers, as an indexed draw needs it: indices are numbered
        // within the mesh and the draw adds `firstvertex`. A quad mesh also has its triangle split. Counts of 0
        // draw nothing.
        struct DrawRange
        {
            int32_t firstvertex = 0;
            int32_t indexcount = 0;
            int32_t firstindex = -1;
            int32_t triangleindexcount = 0;
            int32_t firsttriangleindex = -1;
        };
        const DrawRange& GetDrawRange() const { return drawrange; }
        int GetDrawFilter() const { return drawfilter; }
        const std::vector<GPUPrimitive>& GetPrimitives() const { return primitives; }

    protected:
        // Culling-side half of the twin's operations (render/RenderMeshCulling.cpp).
        void SendCullingTwin();
        void SendCullingMaterial(const std::shared_ptr<RenderMaterial>& sent);
        void SendCullingFlags(unsigned flags);
        void SendCullingLayers();
        void SendCullingSkinned();
        void SendCullingValue();
        void SendCullingFilter();
        void SetData(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices,
                     const std::vector<GPUPrimitive>& primitives);
        void AllocateRanges(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices,
                            const std::vector<GPUPrimitive>& primitives);
        void BuildTriangleSplit(const std::vector<uint32_t>& indices);
        void WriteBuffers(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices);
        void RetireRanges();
        void SendDrawRange(size_t vertexcount);

        std::shared_ptr<RenderMaterial> material;
        unsigned renderlayers = 0xFFFFFFFFu;
        float surfacevalue = 1.0f;
        bool skinned = false;
        bool initialized = false;
        int drawfilter = 0;

        std::shared_ptr<Core::IDHandle> vertexrange, indexrange, triangleindexrange, primitiverange;
        int uploadedvertexcount = 0, uploadedindexcount = 0;
        int allocatedvertexcount = 0, allocatedindexcount = 0, primitivecount = 0;
        std::vector<uint32_t> triangleindices;
        std::vector<GPUPrimitive> primitives;
        DrawRange drawrange;
    };
}
