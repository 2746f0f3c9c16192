#include "culling/CameraVisibilityList.h"

#include "assets/GameEngine.h"
#include "core/IDHandle.h"
#include "core/IDSystem.h"
#include "core/Print.h"
#include "culling/CullingCamera.h"
#include "culling/CullingLight.h"
#include "culling/CullingMaterial.h"
#include "culling/CullingSurface.h"
#include "culling/CullingThreadManager.h"
#include "culling/CullingWorld.h"
#include "culling/SurfaceBatch.h"
#include "culling/VisibilityList.h"
#include "math/HalfPairs.h"
#include "render/RenderLight.h"
#include "render/RenderMesh.h"
#include "render/RenderNode.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>

namespace Vornek::Culling
{
    namespace
    {
        constexpr int ClearColor = 1;
        constexpr int HeaderWords = 16;
        // How far ahead grouping asks for batches and their surfaces, and building for a batch's ids.
        constexpr size_t BatchesAhead = 12, SurfacesAhead = 6, IdsAhead = 4;

        std::atomic<uint64_t> buildserial{1};
        std::atomic<uint32_t> clearcounter{1};

        // A block header's bounds words: minimum x, y, z, maximum x, y, z as 16-bit floats.
        void HalfBounds(const SurfaceDrawRange& range, uint16_t* words)
        {
            const float values[8] = {range.boundsmin.x, range.boundsmin.y, range.boundsmin.z,
                                     range.boundsmax.x, range.boundsmax.y, range.boundsmax.z, 0.0f, 0.0f};
            uint16_t halves[8];
            HalfEight(values, halves);
            std::memcpy(words, halves, 6 * sizeof(uint16_t));
        }

        void PrefetchIds(const FiledBatch& batch)
        {
            for (uint32_t word = 0; word < batch.idcount; word += 32)
                __builtin_prefetch(batch.ids + word);
        }

        // A batch's instance block: the header, its ids, then zero words up to a multiple of 8.
        size_t BlockWords(size_t ids)
        {
            return (HeaderWords + ids + 7) / 8 * 8;
        }

        // The primitives in `indices` indices of `size` vertices each (none for a size below 1). The sizes meshes
        // have divide by a constant: a division per batch is a measurable part of the build.
        uint64_t Primitives(uint64_t indices, int32_t size)
        {
            switch (size)
            {
            case 1:
                return indices;
            case 2:
                return indices / 2;
            case 3:
                return indices / 3;
            case 4:
                return indices / 4;
            default:
                return size > 0 ? indices / uint64_t(size) : 0;
            }
        }

        // Counters are 32-bit: a huge instanced mesh saturates instead of wrapping.
        void AddSaturated(int32_t& counter, uint64_t amount)
        {
            const uint64_t sum = uint64_t(std::max(counter, 0)) + amount;
            counter = int32_t(std::min<uint64_t>(sum, uint64_t(std::numeric_limits<int32_t>::max())));
        }

        Core::CullingThreadManager* Manager()
        {
            Core::GameEngine* engine = Core::GetGameEngine();
            return engine ? engine->cullingthread.get() : nullptr;
        }

        void WarnOnce(std::atomic<bool>& said, const char* text)
        {
            if (!said.exchange(true))
                Print(text);
        }
    }

    uint32_t CameraVisibilityList::ClearCounter()
    {
        return clearcounter.load(std::memory_order_relaxed);
    }

    void CameraVisibilityList::Clear()
    {
        nodes.clear();
        lighthandles.clear();
        refraction = false;
        shadowrequest = 0;
        visibleids.clear();
        sortedobjects.clear();
        for (auto& map : shaderbatches)
            map.clear();
        filed.clear();
        for (auto& map : batchmaps)
            map.clear();
        for (auto& map : terrainpatches)
            map.clear();
        for (auto& lights : lightsbykind)
            lights.clear();
        clustermap.clear();
        directionallightids.clear();
        directionallights.clear();
        shadowlights.clear();
        std::fill(lightgrid.begin(), lightgrid.end(), 0u);
        uint32_t next = clearcounter.load(std::memory_order_relaxed) + 1;
        if (next == 0)
            next = 1;
        clearcounter.store(next, std::memory_order_relaxed);
        LightDescriptor::AdvanceClusterGeneration();
    }

    bool CameraVisibilityList::AddBatch(int pass, const std::shared_ptr<SurfaceBatch>& batch, const CullingCamera& viewer,
                                        bool sorted)
    {
        static std::atomic<bool> saidmaterial{false}, saidpipeline{false};
        const bool tess = viewer.tessellation > 0.0f;
        CullingSurface* surface = batch->surface.get();
        if (!surface)
            return false;
        if (!surface->material)
            if (Core::CullingThreadManager* manager = Manager())
                surface->material = manager->defaultmaterial;
        if (!surface->material)
        {
            WarnOnce(saidmaterial, "Warning: A surface without a material is not drawn (no default material yet).");
            return false;
        }
        CullingMaterial& material = *surface->material;
        if (material.pipelinesettings.shaderfamily.expired())
            if (Core::CullingThreadManager* manager = Manager())
                material.pipelinesettings.shaderfamily = manager->defaultpipeline;
        if (material.pipelinesettings.shaderfamily.expired())
        {
            WarnOnce(saidpipeline, "Warning: A surface whose material has no shader family is not drawn.");
            return false;
        }
        const int filter = surface->drawfilter;
        if (filter != 0 && !sorted && ((!tess && filter == 4) || (tess && filter == 3)))
            return false;
        if (viewer.refraction && material.pipelinesettings.blend)
            refraction = true;

        const int32_t primitive = surface->drawrange.primitivesize;
        // A skinned vertex holds bones where the colour would be; its shaders take the colour as white.
        const bool whitecolours = surface->skinned || surface->drawrange.whitecolours;
        if (!sorted && lastkey.batch && lastkey.material == &material && lastkey.pass == pass &&
            lastkey.order == batch->order && lastkey.skinned == surface->skinned &&
            lastkey.whitecolours == whitecolours && lastkey.primitive == primitive &&
            lastkey.sortdistance == batch->sortdistance)
        {
            lastkey.batch->File(*batch, Keep(*batch));
            return true;
        }

        Render::RenderPipelineSettings key = material.pipelinesettings;
        key.sortorder = batch->order;
        key.backtofront = sorted;
        if (viewer.backfaceculling != -1)
            key.cullbackfaces = viewer.backfaceculling != 0;
        if (surface->skinned)
            key.familysubindex = 1;
        if (whitecolours)
            key.omitted |= Render::OMIT_VERTEX_COLOUR;
        key.sortdistance = batch->sortdistance;
        key.tessellation = material.pipelinesettings.tessellation && tess;
        key.primitive = primitive;
        if (key.primitive == 4 && !key.tessellation)
            key.primitive = 3;

        ShaderBatch& shaderbatch = shaderbatches[size_t(pass)][key];
        shaderbatch.File(*batch, Keep(*batch));
        lastkey = sorted ? LastKey{}
                         : LastKey{&material, pass, batch->order, surface->skinned, whitecolours, primitive,
                                   batch->sortdistance, &shaderbatch};
        shaderbatch.material = material.rendertwin;
        shaderbatch.tessellate = key.tessellation;
        shaderbatch.tessellation = key.tessellation ? viewer.tessellation : 0.0f;
        if (key.tessellation)
            tessellation = viewer.tessellation;
        return true;
    }

    uint32_t CameraVisibilityList::Keep(const SurfaceBatch& batch)
    {
        filed.push_back(FiledBatch::Of(batch));
        return uint32_t(filed.size() - 1);
    }

    void CameraVisibilityList::AddSky(const CullingCamera& viewer)
    {
        const auto owner = viewer.world.lock();
        if (!owner || !owner->skymaterial || !owner->skysurface)
            return;
        auto mesh = owner->skymesh.lock();
        if (!mesh)
            return;
        std::shared_ptr<SurfaceBatch>& batch = batchmaps[0][*owner->skysurface];
        if (!batch)
        {
            batch = std::make_shared<SurfaceBatch>();
            batch->mesh = std::move(mesh);
            batch->surface = owner->skysurface;
            batch->order = -1;
        }
        batch->AddInstance(0, 0.0f);
        batch->Sort();
    }

    void CameraVisibilityList::Group(size_t& words, size_t& records)
    {
        grouped = camera.lock();
        if (!grouped || grouped->world.expired())
        {
            grouped.reset();
            return;
        }
        const CullingCamera& viewer = *grouped;
        const bool light = dynamic_cast<const CullingLight*>(&viewer) != nullptr;
        if ((viewer.clearmode & ClearColor) && !light)
            AddSky(viewer);
        const auto file = [&](int pass, const std::shared_ptr<SurfaceBatch>& batch, bool sorted) {
            if (!AddBatch(pass, batch, viewer, sorted))
                return;
            words += BlockWords(batch->ids.size());
            ++records;
        };
        const int passes = light ? 2 : 1;
        tessellation = 0.0f;
        lastkey = LastKey{};
        size_t filing = filed.size();
        for (int pass = 0; pass < passes; ++pass)
            filing += batchmaps[size_t(pass)].size() + sortedobjects.size();
        filed.reserve(filing);
        for (int pass = 0; pass < passes; ++pass)
        {
            // Each batch is asked for some entries ahead, and its surface once the batch is there.
            const BatchMap& map = batchmaps[size_t(pass)];
            const auto first = map.begin();
            const size_t count = map.size();
            for (size_t n = 0; n < count; ++n)
            {
                if (n + BatchesAhead < count)
                    first[ptrdiff_t(n + BatchesAhead)].second->Prefetch(0);
                if (n + SurfacesAhead < count)
                    first[ptrdiff_t(n + SurfacesAhead)].second->Prefetch(1);
                file(pass, first[ptrdiff_t(n)].second, false);
            }
            for (SortedObject& object : sortedobjects)
            {
                object.batch->Sort();
                file(pass, object.batch, true);
            }
        }
    }

    void CameraVisibilityList::Build(VisibilityList& list)
    {
        serial = buildserial.fetch_add(1, std::memory_order_relaxed);
        const auto viewer = std::move(grouped);
        if (!viewer)
            return;
        while (list.lightgrid.size() % 4 != 0)
            list.lightgrid.push_back(0u);
        auto* light = dynamic_cast<CullingLight*>(viewer.get());
        if (!light)
            ++list.cameras;

        const bool tess = viewer->tessellation > 0.0f;
        const int passes = light ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass)
            for (auto& [key, shaderbatch] : shaderbatches[size_t(pass)])
                BuildShaderBatch(list, key, shaderbatch, tess, light);

        if (!light || light->descriptor.type == 0)
        {
            lightgridoffset = int32_t(list.lightgrid.size());
            list.lightgrid.insert(list.lightgrid.end(), lightgrid.begin(), lightgrid.end());
        }
        // Working lists of the pass: the culling twins must not be kept alive by a list on the render thread.
        for (auto& lights : lightsbykind)
            lights.clear();
        clustermap.clear();
    }

    void CameraVisibilityList::BuildShaderBatch(VisibilityList& list, const Render::RenderPipelineSettings& key,
                                                ShaderBatch& shaderbatch, bool tess, CullingLight* light)
    {
        Render::RenderStats& stats = list.stats;
        ++stats.pipelines;
        AddSaturated(stats.meshbatches, shaderbatch.surfacebatches.size());
        shaderbatch.firstdraw = int32_t(list.drawcommands.size());
        shaderbatch.drawcount = int32_t(shaderbatch.surfacebatches.size());
        instancebase = int32_t(list.instancedata.size());
        const bool sixfaces = light && (light->descriptor.type == 0 || light->descriptor.type == 4);
        shaderbatch.meshes.reserve(shaderbatch.meshes.size() + shaderbatch.surfacebatches.size());
        for (size_t index = 0; index < shaderbatch.surfacebatches.size(); ++index)
        {
            if (index + IdsAhead < shaderbatch.filed.size())
                PrefetchIds(filed[shaderbatch.filed[index + IdsAhead]]);
            SurfaceBatch* batch = shaderbatch.surfacebatches[index];
            const FiledBatch& surface = filed[shaderbatch.filed[index]];
            const SurfaceDrawRange& range = surface.range;
            const bool triangles = range.primitivesize == 4 && !key.tessellation;
            const uint32_t indexcount = triangles ? range.triangleindexcount : range.indexcount;
            const uint32_t indexstart = triangles ? range.triangleindexstart : range.indexstart;
            const bool filtered = (!tess && surface.drawfilter == 4) || (tess && surface.drawfilter == 3);
            if (!filtered)
                batch->offset = int32_t(list.instancedata.size());
            if (filtered || !surface.hasdata || indexcount == 0)
            {
                // A shadow drawn without a caster whose mesh has not arrived yet is drawn again with it.
                if (light && !filtered && !surface.hasdata)
                    light->InvalidateShadows();
                --shaderbatch.drawcount;
                --stats.meshbatches;
                continue;
            }
            shaderbatch.meshes.push_back(surface.mesh);

            const uint64_t n = surface.idcount;
            AddSaturated(stats.instances, n);
            uint64_t polygons = Primitives(n * uint64_t(range.indexcount), range.primitivesize);
            if (light)
            {
                if (sixfaces)
                    polygons *= 6;
                AddSaturated(stats.shadowpolygons, polygons);
            }
            AddSaturated(stats.polygons, polygons);
            AddSaturated(stats.vertices, n * uint64_t(range.vertexcount));

            std::vector<uint16_t>& words = list.instancedata;
            // The whole block at once: header, ids, zero words up to a multiple of 8. The array grows
            // geometrically (an exact reserve per block would copy the whole array for every block).
            const size_t start = words.size();
            const size_t block = BlockWords(size_t(n));
            if (start + block > words.capacity())
                words.reserve(std::max(start + block, words.capacity() * 2));
            std::array<uint16_t, HeaderWords> header{surface.materialindex, uint16_t(surface.flags)};
            HalfBounds(range, header.data() + 2);
            header[8] = uint16_t(range.primitivestart & 0xFFFFu);
            header[9] = uint16_t(range.primitivestart >> 16);
            // The block comes zeroed; the header and ids are copied over its start (a few instructions, where
            // inserting each part in turn took a hundred or more a batch).
            words.resize(start + block);
            uint16_t* const out = words.data() + start;
            std::memcpy(out, header.data(), sizeof(header));
            std::memcpy(out + HeaderWords, surface.ids, size_t(n) * sizeof(uint16_t));

            DrawCommand record;
            record.indexcount = indexcount;
            record.instancecount = uint32_t(surface.count);
            record.firstindex = indexstart;
            record.vertexoffset = range.vertexstart;
            record.firstinstance = uint32_t(batch->offset);
            list.drawcommands.push_back(record);
        }
    }
}
