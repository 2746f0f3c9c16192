/*
 * Turns a view's visible batches into shader batches, draw commands and instance words in a
 * VisibilityList. The calls run Clear, filling, Prepare, Group, Build: Prepare locks the camera
 * and adds up the space, Group files batches into shader batches by pipeline key, and Build
 * finishes the list and releases the camera. Group tries to write the draws while it files, which
 * works as long as shader batches turn up in the order their map is walked. When one does not,
 * StopWriting rolls the list back and Build writes from the copies in `filed`. Both routes write
 * through WriteBatch.
 */
#include "culling/CameraVisibilityList.h"

#include "assets/GameEngine.h"
#include "core/IDHandle.h"
#include "core/IDSystem.h"
#include "core/Prefetch.h"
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

        // Asks for the batch some entries ahead of `n`, its surface once the batch is there, and its ids.
        inline void PrefetchAhead(const BatchMap::Entry* entries, size_t n, size_t count, bool ids)
        {
            // With these distances entry 12 is asked for at n = 0, its surface at n = 6 and its
            // ids at n = 8, so the later steps can read what the earlier ones fetched. Near the
            // end of the array the bounds checks drop the requests.
            if (n + BatchesAhead < count)
                entries[n + BatchesAhead].second->Prefetch(0);
            if (n + SurfacesAhead < count)
                entries[n + SurfacesAhead].second->Prefetch(1);
            if (ids && n + IdsAhead < count)
                entries[n + IdsAhead].second->Prefetch(2);
        }

        void PrefetchIds(const FiledBatch& batch)
        {
            // 32 ids of two bytes fill 64 bytes, so 70 ids are asked for at words 0, 32 and 64.
            for (uint32_t word = 0; word < batch.idcount; word += 32)
                PrefetchLine(batch.ids + word);
        }

        // A batch's instance block: the header, its ids, then zero words up to a multiple of 8.
        size_t BlockWords(size_t ids)
        {
            // One id gives 24 words, 8 ids still 24, 9 ids 32; no ids leave the 16 of the header.
            // Prepare and WriteBatch both size blocks here, so the space counted agrees with the
            // space written.
            return (HeaderWords + ids + 7) / 8 * 8;
        }

        // The primitives in `indices` indices of `size` vertices each (none for a size below 1). The sizes meshes
        // have divide by a constant: a division per batch is a measurable part of the build.
        uint64_t Primitives(uint64_t indices, int32_t size)
        {
            // The remainder is dropped: 7 indices of size 3 make 2 primitives.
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
            // A negative counter counts as 0. 2147483000 plus 1000 would pass the 32-bit limit and
            // ends at 2147483647.
            const uint64_t sum = uint64_t(std::max(counter, 0)) + amount;
            counter = int32_t(std::min<uint64_t>(sum, uint64_t(std::numeric_limits<int32_t>::max())));
        }

        // Amounts are capped at the most a counter holds before they are summed (see Tally).
        uint64_t Capped(uint64_t amount)
        {
            return std::min<uint64_t>(amount, uint64_t(std::numeric_limits<int32_t>::max()));
        }

        Core::CullingThreadManager* Manager()
        {
            // Null when there is no engine or no culling thread; FileBatch then goes without the
            // defaults.
            Core::GameEngine* engine = Core::GetGameEngine();
            return engine ? engine->cullingthread.get() : nullptr;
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
        // The shortcut to the last filed batch's shader batch named one of the maps just emptied.
        lastkey = LastKey{};
        direct = Direct{};
        written = false;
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
        // The grid keeps its size and only has its cells zeroed.
        std::fill(lightgrid.begin(), lightgrid.end(), 0u);
        uint32_t next = clearcounter.load(std::memory_order_relaxed) + 1;
        // Skips 0 on wrapping, so ClearCounter never returns 0.
        if (next == 0)
            next = 1;
        clearcounter.store(next, std::memory_order_relaxed);
        LightDescriptor::AdvanceClusterGeneration();
    }

    bool CameraVisibilityList::AddBatch(int pass, const std::shared_ptr<SurfaceBatch>& batch, const CullingCamera& viewer,
                                        bool sorted)
    {
        // Batches filed through here ahead of Group leave the maps non-empty, so Group does not
        // write while it files and Build does the writing.
        return FileBatch(pass, batch, viewer, sorted).batch != nullptr;
    }

    // A batch without a surface, material or shader family gives an empty Filing and reaches no
    // shader batch. Missing materials and families are filled in from the manager's defaults and
    // stored on the surface or material itself, so the next filing finds them there.
    CameraVisibilityList::Filing CameraVisibilityList::FileBatch(int pass, const std::shared_ptr<SurfaceBatch>& batch,
                                                                 const CullingCamera& viewer, bool sorted)
    {
        const bool tess = viewer.tessellation > 0.0f;
        CullingSurface* surface = batch->surface.get();
        if (!surface)
            return {};
        if (!surface->material)
            if (Core::CullingThreadManager* manager = Manager())
                surface->material = manager->defaultmaterial;
        if (!surface->material)
            return {};
        CullingMaterial& material = *surface->material;
        if (material.pipelinesettings.shaderfamily.expired())
            if (Core::CullingThreadManager* manager = Manager())
                material.pipelinesettings.SetShaderFamily(manager->defaultpipeline.lock());
        if (material.pipelinesettings.shaderfamily.expired())
            return {};
        // A filter of 4 draws only with tessellation, 3 only without. Sorted batches pass here and
        // are dropped by WriteBatch, which makes the same test and counts them as skipped.
        const int filter = surface->drawfilter;
        if (filter != 0 && !sorted && ((!tess && filter == 4) || (tess && filter == 3)))
            return {};
        if (viewer.refraction && material.pipelinesettings.blend)
            refraction = true;

        const int32_t primitive = surface->drawrange.primitivesize;
        // The viewer is not compared, since Group clears `lastkey` before it files for its own.
        // The rest covers what goes into the key below, with the material's address standing for
        // its settings. `newlast` is false because no shader batch is made here.
        if (!sorted && lastkey.batch && lastkey.material == &material && lastkey.pass == pass &&
            lastkey.order == batch->order && lastkey.skinned == surface->skinned && lastkey.primitive == primitive &&
            lastkey.sortdistance == batch->sortdistance)
        {
            FileInto(*lastkey.batch, *batch);
            return Filing{lastkey.batch, lastkey.key, false};
        }

        // The key starts as a copy of the material's settings, so the overrides for this draw do
        // not reach the material.
        Render::RenderPipelineSettings key = material.pipelinesettings;
        key.sortorder = batch->order;
        key.backtofront = sorted;
        // -1 leaves the material's own culling in force.
        if (viewer.backfaceculling != -1)
            key.cullbackfaces = viewer.backfaceculling != 0;
        if (surface->skinned)
            key.familysubindex = 1;
        key.sortdistance = batch->sortdistance;
        key.tessellation = material.pipelinesettings.tessellation && tess;
        key.primitive = primitive;
        // Size 4 is drawn from the mesh's triangle indices unless tessellated (see WriteBatch), so
        // it shares the key of size 3. `lastkey` keeps the raw size: a size 3 batch after a size 4
        // one misses the shortcut but still finds this shader batch in the map.
        if (key.primitive == 4 && !key.tessellation)
            key.primitive = 3;

        ShaderBatchMap& map = shaderbatches[size_t(pass)];
        const auto [place, made] = map.try_emplace(std::move(key));
        ShaderBatch& shaderbatch = place->second;
        FileInto(shaderbatch, *batch);
        // A sorted batch clears the shortcut, so the batch after it is looked up in full. The
        // pointers kept otherwise rely on the map leaving its entries in place while others are
        // added.
        lastkey = sorted ? LastKey{}
                         : LastKey{&material, pass, batch->order, surface->skinned, primitive, batch->sortdistance,
                                   &shaderbatch, &place->first};
        shaderbatch.material = material.rendertwin;
        shaderbatch.tessellate = place->first.tessellation;
        shaderbatch.tessellation = place->first.tessellation ? viewer.tessellation : 0.0f;
        if (place->first.tessellation)
            tessellation = viewer.tessellation;
        // `newlast` tells that the shader batch was just made and stands at the end of the map's
        // walk, the one place where writing it now gives the same order as Build's walk.
        return Filing{&shaderbatch, &place->first, made && std::next(place) == map.end()};
    }

    void CameraVisibilityList::FileInto(ShaderBatch& shaderbatch, SurfaceBatch& batch)
    {
        // While grouping writes the batches itself, what the build needs of them is kept only if it stops.
        if (direct.on)
            shaderbatch.File(batch);
        else
            shaderbatch.File(batch, Keep(batch));
    }

    uint32_t CameraVisibilityList::Keep(const SurfaceBatch& batch)
    {
        // An index is handed out, not a pointer, because `filed` can move as it grows.
        filed.push_back(FiledBatch::Of(batch));
        return uint32_t(filed.size() - 1);
    }

    // Inline: the batches of a run are written from their own fields, without a copy of them.
    __attribute__((always_inline)) inline void CameraVisibilityList::WriteBatch(VisibilityList& list, bool tessellated, ShaderBatch& shaderbatch,
                                          SurfaceBatch& batch, const SurfaceDrawRange& range,
                                          const FiledBatch& surface, const Writer& writer,
                                          Tally& tally)
    {
        // An untessellated mesh of size 4 is drawn from its triangle indices. The polygon count
        // below still uses the original ones: 3 instances of 400 indices count as 300 polygons.
        const bool triangles = range.primitivesize == 4 && !tessellated;
        const uint32_t indexcount = triangles ? range.triangleindexcount : range.indexcount;
        const uint32_t indexstart = triangles ? range.triangleindexstart : range.indexstart;
        const bool filtered = (!writer.tess && surface.drawfilter == 4) || (writer.tess && surface.drawfilter == 3);
        // Taken before the block is appended, so it is the position of the block's first word; the
        // draw command carries it as `firstinstance`. A filtered batch keeps the offset it had.
        if (!filtered)
            batch.offset = int32_t(list.WordCount());
        if (filtered || !surface.hasdata || indexcount == 0)
        {
            // A shadow drawn without a caster whose mesh has not arrived yet is drawn again with it.
            if (writer.light && !filtered && !surface.hasdata)
                ++tally.invalidations;
            // A skipped batch adds no words, mesh or command; CloseShaderBatch subtracts it from
            // the draw count.
            ++tally.skipped;
            return;
        }
        shaderbatch.meshes.push_back(surface.mesh);

        const uint64_t n = surface.idcount;
        tally.counted = true;
        tally.instances += Capped(n);
        uint64_t polygons = Primitives(n * uint64_t(range.indexcount), range.primitivesize);
        if (writer.light)
        {
            // The factor reaches both counters: 100 polygons add 600 to the shadow count and 600
            // to the total.
            if (writer.sixfaces)
                polygons *= 6;
            tally.shadowpolygons += Capped(polygons);
        }
        tally.polygons += Capped(polygons);
        tally.vertices += Capped(n * uint64_t(range.vertexcount));

        // The whole block at once, each word written once where it lies (words written in pieces and read back
        // whole would wait for every store before them): header, ids, zero words up to a multiple of 8. The words
        // come unwritten: the last eight are zeroed first (the padding lies in them), then the rest is written.
        const size_t block = BlockWords(size_t(n));
        uint16_t* const out = list.AppendWords(block);
        // With no ids the last eight words are words 8 to 15, part of the header, so the zeroing
        // has to come before the header is written. With one id they are words 16 to 23: the id
        // overwrites the first and seven stay zero.
        std::memset(out + block - 8, 0, 8 * sizeof(uint16_t));
        out[0] = surface.materialindex;
        out[1] = uint16_t(surface.flags);
        HalfSix(&range.boundsmin.x, out + 2);
        // A primitive start of 70000 is split into 4464 in word 8 and 1 in word 9.
        out[8] = uint16_t(range.primitivestart & 0xFFFFu);
        out[9] = uint16_t(range.primitivestart >> 16);
        std::memset(out + 10, 0, 6 * sizeof(uint16_t));
        std::memcpy(out + HeaderWords, surface.ids, size_t(n) * sizeof(uint16_t));

        DrawCommand& record = list.drawcommands.emplace_back();
        record.indexcount = indexcount;
        record.instancecount = uint32_t(surface.count);
        record.firstindex = indexstart;
        record.vertexoffset = range.vertexstart;
        record.firstinstance = uint32_t(batch.offset);
    }

    // Files the sky's surface in the first pass as a batch of order -1, which enters the pipeline
    // key as its sort order. Prepare calls this before it walks the maps, so the sky's words and
    // record are counted too. Without a sky material, a surface or a live mesh nothing is added.
    void CameraVisibilityList::AddSky(const CullingCamera& viewer)
    {
        const auto owner = viewer.world.lock();
        if (!owner || !owner->skymaterial || !owner->skysurface)
            return;
        auto mesh = owner->skymesh.lock();
        if (!mesh)
            return;
        // The reference points into the map's array and holds because no other entry is added
        // before its last use.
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

    // A viewer that is no light leaves `light` null, and that null decides further down on a
    // single pass, no shadow counts and no invalidations.
    CameraVisibilityList::Writer CameraVisibilityList::WriterFor(CullingCamera& viewer)
    {
        auto* light = dynamic_cast<CullingLight*>(&viewer);
        return Writer{viewer.tessellation > 0.0f, light,
                      light && (light->descriptor.type == 0 || light->descriptor.type == 4)};
    }

    // Adds to the caller's totals as if each batch were written, so filtered and empty ones make
    // the result an upper bound. The camera is held from here until Build, which keeps it alive
    // for Group; when it or its world is gone, `grouped` is null and both later steps return
    // without writing.
    void CameraVisibilityList::Prepare(size_t& words, size_t& records)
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
        const size_t passes = light ? 2 : 1;
        for (size_t pass = 0; pass < passes; ++pass)
        {
            const BatchMap& map = batchmaps[pass];
            // begin() may sort the map, so it comes before the entries are read by position.
            const auto first = map.begin();
            const size_t count = map.size();
            for (size_t n = 0; n < count; ++n)
            {
                if (n + BatchesAhead < count)
                    first[ptrdiff_t(n + BatchesAhead)].second->Prefetch(0);
                words += BlockWords(first[ptrdiff_t(n)].second->ids.size());
                ++records;
            }
        }
        for (SortedObject& object : sortedobjects)
        {
            object.batch->Sort();
            // Group files a sorted object once per pass, so for a light it takes room twice.
            words += passes * BlockWords(object.batch->ids.size());
            records += passes;
        }
    }

    // Walks each pass in serial order, then its sorted objects, and tells Build through `written`
    // whether the draws are already in the list. Prepare must have run first, as it sets
    // `grouped`.
    void CameraVisibilityList::Group(VisibilityList& list)
    {
        written = false;
        if (!grouped)
            return;
        CullingCamera& viewer = *grouped;
        const Writer writer = WriterFor(viewer);
        const int passes = writer.light ? 2 : 1;
        tessellation = 0.0f;
        lastkey = LastKey{};
        direct = Direct{};
        direct.filing = sortedobjects.size() * size_t(passes);
        for (int pass = 0; pass < passes; ++pass)
            direct.filing += batchmaps[size_t(pass)].size();
        // Writing as it files needs shader batches made by this grouping alone.
        direct.on = shaderbatches[0].empty() && shaderbatches[1].empty();
        // The point StopWriting goes back to: words, commands and stats as they stood before this
        // grouping.
        direct.words = list.WordCount();
        direct.records = list.drawcommands.size();
        direct.stats = list.stats;
        if (!direct.on)
            filed.reserve(filed.size() + direct.filing);
        for (int pass = 0; pass < passes; ++pass)
        {
            // Each batch is asked for some entries ahead, its surface and ids once the batch is there.
            const BatchMap& map = batchmaps[size_t(pass)];
            const auto first = map.begin();
            const size_t count = map.size();
            for (size_t n = 0; n < count;)
            {
                // WriteRun takes the batches that continue the open shader batch and returns the
                // first index it left. That batch goes through GroupBatch, which may open another
                // shader batch or stop the writing; after that a new run can start.
                if (direct.on)
                    n = WriteRun(list, pass, &*first, n, count, writer);
                if (n == count)
                    break;
                PrefetchAhead(&*first, n, count, direct.on);
                GroupBatch(list, pass, first[ptrdiff_t(n)].second, viewer, false, writer);
                ++n;
            }
            for (SortedObject& object : sortedobjects)
                GroupBatch(list, pass, object.batch, viewer, true, writer);
        }
        if (!direct.on)
            return;
        CloseOpenShaderBatch(list);
        // Held back until the writing has succeeded: sent earlier, they would be repeated by Build
        // after a rollback.
        for (int32_t n = 0; n < direct.invalidations; ++n)
            writer.light->InvalidateShadows();
        written = true;
        direct = Direct{};
    }

    void CameraVisibilityList::GroupBatch(VisibilityList& list, int pass, const std::shared_ptr<SurfaceBatch>& batch,
                                          const CullingCamera& viewer, bool sorted, const Writer& writer)
    {
        const Filing filing = FileBatch(pass, batch, viewer, sorted);
        if (!filing.batch || !direct.on)
            return;
        if (filing.batch != direct.open)
        {
            // Suppose batches arrive with keys A, B, A, and B sorts after A. B is new and last, so
            // A is closed and B opened. The second A is neither open nor new, and its draw would
            // lie apart from A's others, so the writing stops.
            if (!filing.newlast)
            {
                // The batch just filed is already in its shader batch, so StopWriting keeps a copy
                // of it along with the rest.
                StopWriting(list);
                return;
            }
            CloseOpenShaderBatch(list);
            direct.open = filing.batch;
            direct.key = filing.key;
            direct.tally = Tally{};
            direct.tally.shadows = writer.light != nullptr;
            OpenShaderBatch(list, *direct.open);
        }
        WriteBatch(list, direct.key->tessellation, *direct.open, *batch, batch->surface->drawrange,
                   FiledBatch::Of(*batch), writer, direct.tally);
    }

    size_t CameraVisibilityList::WriteRun(VisibilityList& list, int pass, const BatchMap::Entry* entries, size_t from,
                                          size_t count, const Writer& writer)
    {
        // A run needs the shader batch of the last filing to be the one being written, in this
        // same pass. Sorted batches clear `lastkey`, so no run starts from them.
        if (!lastkey.batch || lastkey.batch != direct.open || lastkey.pass != pass)
            return from;
        // The checks FileBatch makes of a batch taking the shortcut, with the same outcome; the rest of what it does
        // is the same for every batch of a run (the material's refraction was noted at the run's first batch).
        const LastKey run = lastkey;
        ShaderBatch& shaderbatch = *direct.open;
        const bool tessellated = direct.key->tessellation;
        size_t n = from;
        for (; n < count; ++n)
        {
            PrefetchAhead(entries, n, count, true);
            SurfaceBatch& batch = *entries[n].second;
            const CullingSurface* surface = batch.surface.get();
            // A break leaves the batch to GroupBatch, whose full filing supplies a default
            // material or drops it.
            if (!surface || surface->material.get() != run.material ||
                run.material->pipelinesettings.shaderfamily.expired())
                break;
            const int filter = surface->drawfilter;
            if (filter != 0 && ((!writer.tess && filter == 4) || (writer.tess && filter == 3)))
                break;
            if (run.order != batch.order || run.skinned != surface->skinned ||
                run.primitive != surface->drawrange.primitivesize || run.sortdistance != batch.sortdistance)
                break;
            shaderbatch.File(batch);
            WriteBatch(list, tessellated, shaderbatch, batch, surface->drawrange, FiledBatch::Of(batch), writer,
                       direct.tally);
        }
        return n;
    }

    // Undoes what this grouping wrote and goes on with filing alone. The shader batches stay as
    // filed, but their mesh lists are emptied because WriteBatch fills them again, and `filed`
    // gets a copy of each batch, since FileInto kept none while writing was on.
    void CameraVisibilityList::StopWriting(VisibilityList& list)
    {
        list.TruncateWords(direct.words);
        list.drawcommands.resize(direct.records);
        list.stats = direct.stats;
        const size_t filing = direct.filing;
        direct = Direct{};
        direct.filing = filing;
        filed.reserve(filed.size() + direct.filing);
        for (auto& map : shaderbatches)
            for (auto& [key, shaderbatch] : map)
            {
                shaderbatch.meshes.clear();
                shaderbatch.filed.clear();
                // The indices must run parallel to `surfacebatches`, because BuildShaderBatch
                // reads both at the same position.
                for (SurfaceBatch* filedbatch : shaderbatch.surfacebatches)
                    shaderbatch.filed.push_back(Keep(*filedbatch));
            }
    }

    // Completes the list after Group. `grouped` is moved out, so the camera is released on return,
    // and a second Build without a new Prepare takes a serial and does nothing more.
    void CameraVisibilityList::Build(VisibilityList& list)
    {
        serial = buildserial.fetch_add(1, std::memory_order_relaxed);
        const auto viewer = std::move(grouped);
        if (!viewer)
            return;
        // Six cells become eight, so the start of this view's grid, taken below as
        // `lightgridoffset`, is a multiple of 4.
        while (list.lightgrid.size() % 4 != 0)
            list.lightgrid.push_back(0u);
        const Writer writer = WriterFor(*viewer);
        CullingLight* light = writer.light;
        if (!light)
            ++list.cameras;

        const int passes = light ? 2 : 1;
        // Pass 0 comes before pass 1 and each map is walked in its own order, the order Group has
        // to meet when it writes directly.
        if (!written)
            for (int pass = 0; pass < passes; ++pass)
                for (auto& [key, shaderbatch] : shaderbatches[size_t(pass)])
                    BuildShaderBatch(list, key, shaderbatch, writer);
        written = false;

        // A light of another type adds no grid and keeps the `lightgridoffset` it had.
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

    // Writes one shader batch from the copies in `filed`; the batch itself is passed along to
    // receive its offset.
    void CameraVisibilityList::BuildShaderBatch(VisibilityList& list, const Render::RenderPipelineSettings& key,
                                                ShaderBatch& shaderbatch, const Writer& writer)
    {
        OpenShaderBatch(list, shaderbatch);
        shaderbatch.meshes.reserve(shaderbatch.meshes.size() + shaderbatch.surfacebatches.size());
        Tally tally;
        tally.shadows = writer.light != nullptr;
        for (size_t index = 0; index < shaderbatch.surfacebatches.size(); ++index)
        {
            if (index + IdsAhead < shaderbatch.filed.size())
                PrefetchIds(filed[shaderbatch.filed[index + IdsAhead]]);
            const FiledBatch& surface = filed[shaderbatch.filed[index]];
            WriteBatch(list, key.tessellation, shaderbatch, *shaderbatch.surfacebatches[index], surface.range, surface,
                       writer, tally);
        }
        CloseShaderBatch(list, shaderbatch, tally);
        // Nothing is rolled back on this route, so the invalidations go out at once.
        for (int32_t n = 0; n < tally.invalidations; ++n)
            writer.light->InvalidateShadows();
    }

    // Leaves `direct.open` set: GroupBatch replaces it and Group resets it soon after. The
    // invalidations are summed over the shader batches, because GroupBatch starts each with a
    // fresh tally.
    void CameraVisibilityList::CloseOpenShaderBatch(VisibilityList& list)
    {
        if (!direct.open)
            return;
        CloseShaderBatch(list, *direct.open, direct.tally);
        direct.invalidations += direct.tally.invalidations;
    }

    void CameraVisibilityList::OpenShaderBatch(VisibilityList& list, ShaderBatch& shaderbatch)
    {
        // CloseShaderBatch completes this range with `drawcount`, so the commands added in between
        // must all belong to this shader batch.
        shaderbatch.firstdraw = int32_t(list.drawcommands.size());
        instancebase = int32_t(list.WordCount());
    }

    void CameraVisibilityList::CloseShaderBatch(VisibilityList& list, ShaderBatch& shaderbatch, const Tally& tally)
    {
        Render::RenderStats& stats = list.stats;
        // Counted even when all its batches were skipped.
        ++stats.pipelines;
        AddSaturated(stats.meshbatches, shaderbatch.surfacebatches.size());
        stats.meshbatches -= tally.skipped;
        // Of 5 batches with 2 skipped, 3 remain. That equals the commands added since `firstdraw`,
        // as a batch that is not skipped adds exactly one.
        shaderbatch.drawcount = int32_t(shaderbatch.surfacebatches.size()) - tally.skipped;
        if (!tally.counted)
            return;
        AddSaturated(stats.instances, tally.instances);
        if (tally.shadows)
            AddSaturated(stats.shadowpolygons, tally.shadowpolygons);
        AddSaturated(stats.polygons, tally.polygons);
        AddSaturated(stats.vertices, tally.vertices);
    }

}
