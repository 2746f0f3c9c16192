/*
 * Places mesh data in vertex and index buffers shared between meshes and tells the culling twin
 * what to draw. QueueData keeps the newest data and makes the mesh pending; UploadQueued takes it
 * through UploadData to SetData, which finds ranges, splits quads, writes the buffers and sends
 * the draw range. Ranges are written again in place while the vertex and index counts stay the
 * same, and are otherwise retired, not freed at once. The setters store their value and pass it on
 * to the culling side.
 */
#include "render/RenderMesh.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "core/IDHandle.h"
#include "core/IDSystem.h"
#include "core/Print.h"
#include "culling/CullingSurface.h"
#include "culling/SurfaceDrawRange.h"
#include "render/RenderMaterial.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/TwinTrace.h"

#include <algorithm>

namespace Vornek::Render
{
    namespace
    {
        // The values are positions in the engine's renderids, while the two constants below are
        // positions in the device's buffers.
        enum Pool
        {
            VertexPool = 0,
            IndexPool = 1,
            PrimitivePool = 2,
        };
        constexpr int VertexBuffer = 7;
        constexpr int IndexBuffer = 8;
        // Shared buffers grow with room to spare, so that loading many meshes reallocates them a few times only.
        constexpr double Headroom = 1.3;

        std::shared_ptr<Core::RenderingThreadManager> Manager()
        {
            Core::GameEngine* engine = Core::PeekGameEngine();
            return engine ? engine->renderingthread : nullptr;
        }

        // An empty handle means no range: no engine, no such pool or nothing to store. FirstId
        // turns that into -1.
        std::shared_ptr<Core::IDHandle> TakeRange(Pool pool, size_t count)
        {
            Core::GameEngine* engine = Core::PeekGameEngine();
            if (!engine || !engine->renderids[pool] || count == 0)
                return nullptr;
            return engine->renderids[pool]->AllocateHandle(int32_t(count));
        }

        int32_t FirstId(const std::shared_ptr<Core::IDHandle>& range)
        {
            return range ? range->GetID() : -1;
        }

        // Makes room for `bytes` (with headroom) and writes them at `offset`.
        void WriteShared(GPUBuffer& buffer, const void* data, uint64_t offset, uint64_t bytes)
        {
            if (bytes == 0)
                return;
            // Grows past the need: a write ending at byte 1000 of a smaller buffer reserves 1300.
            if (buffer.GetSize() < offset + bytes)
                buffer.Reserve(uint64_t(double(offset + bytes) * Headroom));
            buffer.Write(data, offset, bytes);
        }
    }

    RenderMesh::RenderMesh() : cullingsurface(std::make_shared<Culling::CullingSurface>())
    {
    }

    RenderMesh::~RenderMesh() = default;

    void RenderMesh::Initialize()
    {
        initialized = true;
        if (const auto manager = Manager())
            material = manager->defaultmaterial;
        SendCullingTwin();
        ReportTwinCall(this, "RenderMesh::Initialize", TwinText(primitivetype));
    }

    void RenderMesh::QueueData(std::vector<GPUVertex> vertices, std::vector<uint32_t> indices, const Vec3& min,
                               const Vec3& max, std::vector<GPUPrimitive> sent)
    {
        // The bounds change at once here, but the culling side gets them only with the draw range
        // of the next upload.
        boundsmin = min;
        boundsmax = max;
        ReportTwinCall(this, "RenderMesh::QueueData",
                       TwinArguments(unsigned(vertices.size()), unsigned(indices.size()), unsigned(sent.size())));
        // Replaces data that was not uploaded yet, so of several calls before an upload only the
        // last counts. The vectors are moved from here on, which is why their sizes are reported
        // above.
        queued = std::make_shared<Upload>(Upload{std::move(vertices), std::move(indices), std::move(sent)});
        if (const auto manager = Manager())
            manager->pendingmeshes[cullingsurface->serial] = std::static_pointer_cast<RenderMesh>(SharedFromThis());
    }

    void RenderMesh::SetDrawFilter(int filter)
    {
        drawfilter = filter;
        SendCullingFilter();
        ReportTwinCall(this, "RenderMesh::SetDrawFilter", TwinText(filter));
    }

    void RenderMesh::SetSurfaceFlags(unsigned flags)
    {
        SendCullingFlags(flags);
        ReportTwinCall(this, "RenderMesh::SetSurfaceFlags", TwinText(flags));
    }

    bool RenderMesh::IsReady(const std::shared_ptr<Object>&, const std::shared_ptr<Object>&,
                             const std::shared_ptr<Object>&)
    {
        return true;
    }

    void RenderMesh::SetSkinned(bool value)
    {
        skinned = value;
        SendCullingSkinned();
        ReportTwinCall(this, "RenderMesh::SetSkinned", TwinText(value));
    }

    void RenderMesh::SetMaterial(std::shared_ptr<RenderMaterial> value)
    {
        // Compares the material as given. An empty one therefore passes even when the default is
        // in use, and ends as the default again.
        if (value == material)
            return;
        // The culling twin is told the material as given: an empty one there also means the default.
        SendCullingMaterial(value);
        if (!value)
            if (const auto manager = Manager())
                value = manager->defaultmaterial;
        material = std::move(value);
        ReportTwinCall(this, "RenderMesh::SetMaterial", TwinText(static_cast<const void*>(material.get())));
    }

    void RenderMesh::SetRenderLayers(unsigned layers)
    {
        renderlayers = layers;
        SendCullingLayers();
        ReportTwinCall(this, "RenderMesh::SetRenderLayers", TwinText(layers));
    }

    void RenderMesh::SetSurfaceValue(float value)
    {
        surfacevalue = value;
        SendCullingValue();
        ReportTwinCall(this, "RenderMesh::SetSurfaceValue", TwinText(value));
    }

    void RenderMesh::Release()
    {
        // Dropped even without a manager, so that a later UploadQueued finds nothing to upload.
        queued.reset();
        ReportTwinCall(this, "RenderMesh::Release");
        const auto manager = Manager();
        if (!manager)
            return;
        manager->pendingmeshes.erase(cullingsurface->serial);
        // The ranges go to the manager now and do not wait for the mesh object itself to be
        // destroyed.
        RetireRanges();
        manager->releasedobjects.push_back(SharedFromThis());
    }

    void RenderMesh::UploadQueued()
    {
        std::shared_ptr<Upload> upload;
        // Takes the data out of the member, so a second call without new data returns at once, and
        // the retry below can put the same data back.
        upload.swap(queued);
        if (!upload)
            return;
        UploadData(upload->vertices, upload->indices, upload->primitives);
        // Without a device (or its shared buffers) the ranges are taken but nothing is written: the data waits for
        // the first frame with one, which writes it into the same ranges, unless newer data replaces it first.
        if (const auto device = GetGPUDevice(); device && device->buffers[VertexBuffer] && device->buffers[IndexBuffer])
            return;
        if (const auto manager = Manager())
        {
            queued = std::move(upload);
            manager->pendingmeshes[cullingsurface->serial] = std::static_pointer_cast<RenderMesh>(SharedFromThis());
        }
    }

    // Vertices without indices only have their counts noted: no range is taken and no draw range
    // is sent.
    void RenderMesh::UploadData(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices,
                                const std::vector<GPUPrimitive>& sent)
    {
        FreeData();
        if (vertices.empty())
            return;
        uploadedvertexcount = int(vertices.size());
        uploadedindexcount = int(indices.size());
        if (!indices.empty())
            SetData(vertices, indices, sent);
    }

    void RenderMesh::SetData(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices,
                             const std::vector<GPUPrimitive>& sent)
    {
        // Equal counts let the new data overwrite the old ranges: 300 indices replaced by 300 stay
        // in place, while 303 need new ranges. The ranges are tested too, because RetireRanges
        // empties them but leaves the counts.
        const bool samesize = allocatedindexcount == int(indices.size()) &&
                              allocatedvertexcount == int(vertices.size()) && vertexrange && indexrange;
        if (!samesize)
            AllocateRanges(vertices, indices, sent);
        // Primitive records replace the old ones only where the mesh holds room for them.
        if (!sent.empty() && int(sent.size()) == primitivecount)
            primitives = sent;
        // Must stay the same condition as in AllocateRanges, which takes the range for the split.
        // The split has to be ready before WriteBuffers copies it and before its count is read
        // below.
        if (primitivetype == 4 && drawfilter != 3)
            BuildTriangleSplit(indices);
        WriteBuffers(vertices, indices);
        // Filled in after each upload, since RetireRanges clears the draw range when new ranges
        // are taken.
        drawrange.firstvertex = FirstId(vertexrange);
        drawrange.indexcount = allocatedindexcount;
        drawrange.firstindex = FirstId(indexrange);
        drawrange.triangleindexcount = int32_t(triangleindices.size());
        drawrange.firsttriangleindex = FirstId(triangleindexrange);
        SendDrawRange(vertices.size());
    }

    void RenderMesh::SendDrawRange(size_t vertexcount)
    {
        Culling::SurfaceDrawRange range;
        range.indexcount = uint32_t(drawrange.indexcount);
        // The starts are unsigned on the culling side, so the -1 of a missing range is raised to 0
        // instead of wrapping to 4294967295. The vertex start is passed on as it is.
        range.indexstart = uint32_t(std::max(drawrange.firstindex, 0));
        range.triangleindexcount = uint32_t(drawrange.triangleindexcount);
        range.triangleindexstart = uint32_t(std::max(drawrange.firsttriangleindex, 0));
        range.vertexstart = drawrange.firstvertex;
        range.vertexcount = uint32_t(vertexcount);
        range.primitivestart = uint32_t(std::max(FirstId(primitiverange), 0));
        range.primitivesize = primitivetype;
        range.boundsmin = boundsmin;
        range.boundsmax = boundsmax;
        SendCullingDrawRange(range);
    }

    void RenderMesh::AllocateRanges(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices,
                                    const std::vector<GPUPrimitive>& sent)
    {
        // Frames in flight and lists already built still draw from the old ranges: they wait for those.
        RetireRanges();
        // These counts are what SetData compares the next upload with and what WriteBuffers
        // asserts.
        allocatedvertexcount = int(vertices.size());
        allocatedindexcount = int(indices.size());
        primitivecount = int(sent.size());
        vertexrange = TakeRange(VertexPool, vertices.size());
        indexrange = TakeRange(IndexPool, indices.size());
        primitiverange = TakeRange(PrimitivePool, sent.size());
        primitives = sent;
        // Four quad indices become six triangle indices: 8 indices take a range of 12. It comes
        // from the index pool because both lists live in the same buffer.
        if (primitivetype == 4 && drawfilter != 3)
            triangleindexrange = TakeRange(IndexPool, indices.size() / 4 * 6);
    }

    void RenderMesh::BuildTriangleSplit(const std::vector<uint32_t>& indices)
    {
        // Every quad a, b, c, d becomes the triangles a, d, b and b, d, c; rebuilt with every upload, so that
        // new index values of a mesh of the same size reach its triangle split too.
        triangleindices.clear();
        triangleindices.reserve(indices.size() / 4 * 6);
        // An incomplete quad at the end is left out: 10 indices give two quads and 12 triangle
        // indices, just as the integer division in AllocateRanges reckons.
        for (size_t quad = 0; quad + 3 < indices.size(); quad += 4)
        {
            const uint32_t a = indices[quad], b = indices[quad + 1], c = indices[quad + 2], d = indices[quad + 3];
            // The triangles share the diagonal b-d and wind the same way, opposite to the order a,
            // b, c, d.
            triangleindices.insert(triangleindices.end(), {a, d, b, b, d, c});
        }
    }

    void RenderMesh::WriteBuffers(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices)
    {
        // More data than the ranges were taken for would run over the elements of another mesh in
        // the shared buffer.
        Assert(allocatedvertexcount == int(vertices.size()) && allocatedindexcount == int(indices.size()));
        const auto device = GetGPUDevice();
        if (!device || !device->buffers[VertexBuffer] || !device->buffers[IndexBuffer] || !vertexrange || !indexrange)
            return;
        WriteShared(*device->buffers[VertexBuffer], vertices.data(), uint64_t(FirstId(vertexrange)) * sizeof(GPUVertex),
                    vertices.size() * sizeof(GPUVertex));
        GPUBuffer& indexbuffer = *device->buffers[IndexBuffer];
        // Ranges count elements, the buffer counts bytes: first index 100 lies at byte 400. The
        // index values are written as given; the mesh's vertex start reaches the culling side
        // separately.
        WriteShared(indexbuffer, indices.data(), uint64_t(FirstId(indexrange)) * 4, indices.size() * 4);
        if (triangleindexrange && !triangleindices.empty())
            WriteShared(indexbuffer, triangleindices.data(), uint64_t(FirstId(triangleindexrange)) * 4,
                        triangleindices.size() * 4);
    }

    void RenderMesh::RetireRanges()
    {
        const auto manager = Manager();
        for (auto* range : {&vertexrange, &indexrange, &triangleindexrange, &primitiverange})
        {
            // The manager keeps the handle until the range is no longer in use. Without a manager
            // the handle is simply dropped by the reset below.
            if (manager && *range)
                manager->RetireAfterUse(*range);
            range->reset();
        }
        // Cleared with the ranges, so that it never names elements the mesh has given up.
        drawrange = DrawRange();
    }
}
