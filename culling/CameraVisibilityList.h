#pragma once

#include "core/Object.h"
#include "culling/CullingView.h"
#include "culling/FiledBatch.h"
#include "culling/ShaderBatch.h"
#include "culling/SortedObject.h"
#include "culling/TerrainPatchRecord.h"
#include "math/Mat4.h"
#include "math/iVec3.h"
#include "render/RenderStats.h"
#include "render/vulkan/RenderPipelineSettings.h"
#include "scene/LightDescriptor.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Vornek::Core
{
    class IDHandle;
}

namespace Vornek::Render
{
    class RenderLight;
    class RenderNode;
    class RenderTerrain;
}

namespace Vornek::Culling
{
    class CullingLight;
    class CullingMaterial;
    class VisibilityList;

    // One view's part of a visibility list (a camera's, or a light's shadow view): its surface batches by mesh,
    // grouped into shader batches by pipeline key, the lights it lists with its light-cluster words, and what it
    // keeps alive while the list lives (id handles), and the render twins of the nodes it recorded.
    class CameraVisibilityList : public Object
    {
    public:
        using ShaderBatchMap = std::map<Render::RenderPipelineSettings, ShaderBatch>;
        using TerrainPatchMap = std::map<std::weak_ptr<Render::RenderTerrain>, std::vector<TerrainPatchRecord>,
                                         std::owner_less<std::weak_ptr<Render::RenderTerrain>>>;

        CameraVisibilityList() = default;
        ~CameraVisibilityList() override = default;

        // Files an already sorted surface batch under the shader batch of its key (the surface's material settings
        // adjusted for this batch and view) and returns true. A batch whose material has no usable pipeline, or
        // that the view's tessellation filters out, is left out.
        virtual bool AddBatch(int pass, const std::shared_ptr<SurfaceBatch>& batch, const CullingCamera& camera,
                              bool sorted);
        // Empties the list for the view's next fill; the light grid keeps its size with every word 0.
        virtual void Clear();
        // Takes the view for this pass, adds the sky of a camera that clears to it and sorts the sorted objects'
        // batches; adds to `words` and `records` the most instance words and draw records the list can append.
        virtual void Prepare(size_t& words, size_t& records);
        // Groups the prepared view's batches into shader batches. While the keys come in the order of the shader
        // batches (each key's batches in one run, each new key after every key before it, the usual case), their
        // instance words and draw records go straight to the visibility list's arrays; from the first key out
        // of that order on, what was written is taken back and the build writes every shader batch.
        virtual void Group(VisibilityList& list);
        // Appends the instance words and draw records of the grouped shader batches (unless grouping wrote them)
        // and the light words to the visibility list's arrays.
        virtual void Build(VisibilityList& list);

        // The view this list was culled for (its culling twin; held weakly, the list outlives the pass).
        std::weak_ptr<CullingCamera> camera;

        int32_t rendermode = 15;
        int32_t lightgridoffset = 0;
        int32_t instancebase = 0;
        std::vector<std::shared_ptr<Core::IDHandle>> lighthandles;
        bool refraction = false;
        std::set<uint16_t> visibleids;
        std::vector<int32_t> directionallightids;
        // The render twins of those lights, in the same order (not kept alive by the list).
        std::vector<std::weak_ptr<Render::RenderLight>> directionallights;
        uint64_t serial = 0;
        // For a light's shadow view: the light's request for a new view that it answers.
        uint64_t shadowrequest = 0;
        BatchMaps batchmaps{BatchMap(0), BatchMap(1), BatchMap(2)};
        std::array<TerrainPatchMap, 3> terrainpatches;
        std::vector<uint32_t> lightgrid;
        std::array<std::vector<std::shared_ptr<CullingLight>>, 6> lightsbykind;
        std::vector<SortedObject> sortedobjects;
        iVec3 gridsize;
        Mat4 matrix;
        float tessellation = 0.0f;
        std::array<ShaderBatchMap, 2> shaderbatches;
        // What the build needs of each batch filed under a shader batch, in filing order (sized once per grouping,
        // where each shader batch's own array would grow and copy as it fills).
        std::vector<FiledBatch> filed;
        std::vector<std::shared_ptr<Render::RenderLight>> shadowlights;
        ClusterCells clustermap;
        // The render twins of the nodes recorded for the view, not owned: the render thread keeps a released twin
        // until it takes a list made after the release, so a list never names a twin that is gone.
        std::vector<Render::RenderNode*> nodes;

        // The process-wide counter that every clear moves on (never 0); cached cluster hulls compare with it.
        static uint32_t ClearCounter();

    private:
        // What the last filed unsorted batch was keyed by: consecutive batches of one material, order, skinning
        // and primitive share the shader batch without a new key and lookup.
        struct LastKey
        {
            const CullingMaterial* material = nullptr;
            int pass = -1;
            int32_t order = 0;
            bool skinned = false;
            int32_t primitive = 0;
            float sortdistance = 0.0f;
            ShaderBatch* batch = nullptr;
            const Render::RenderPipelineSettings* key = nullptr;
        };

        // Where a batch was filed: its shader batch (none when left out) and whether that shader batch was made by
        // this filing and is the last of its pass's map.
        struct Filing
        {
            ShaderBatch* batch = nullptr;
            const Render::RenderPipelineSettings* key = nullptr;
            bool newlast = false;
        };

        // The counts of a shader batch's drawn batches, added to the statistics once it is written. Each amount is
        // capped at the most a counter holds, so the sum saturates exactly as adding them one by one does.
        struct Tally
        {
            uint64_t instances = 0, polygons = 0, shadowpolygons = 0, vertices = 0;
            // Batches left without a draw record, and shadows to draw again once the caster's mesh is there.
            int32_t skipped = 0, invalidations = 0;
            // Whether any batch was counted, and whether its polygons are a shadow view's.
            bool counted = false, shadows = false;
        };

        // What writing a batch needs of the view.
        struct Writer
        {
            bool tess = false;
            CullingLight* light = nullptr;
            bool sixfaces = false;
        };

        // Grouping that writes as it files, and what it goes back to when a key comes out of order.
        struct Direct
        {
            bool on = false;
            ShaderBatch* open = nullptr;
            const Render::RenderPipelineSettings* key = nullptr;
            Tally tally;
            // The sizes of the list's arrays and its statistics when grouping began.
            size_t words = 0, records = 0;
            Render::RenderStats stats;
            // Shadows to draw again once the writes stand, and how many batches the list may still keep.
            int32_t invalidations = 0;
            size_t filing = 0;
        };

        void AddSky(const CullingCamera& camera);
        Filing FileBatch(int pass, const std::shared_ptr<SurfaceBatch>& batch, const CullingCamera& camera,
                         bool sorted);
        // Files a batch while grouping, writing it straight away while the keys come in order.
        void GroupBatch(VisibilityList& list, int pass, const std::shared_ptr<SurfaceBatch>& batch,
                        const CullingCamera& camera, bool sorted, const Writer& writer);
        // Files and writes the batches from `from` on that continue the open shader batch's run (the shortcut of
        // the last key); returns where the run ends.
        size_t WriteRun(VisibilityList& list, int pass, const BatchMap::Entry* entries, size_t from, size_t count,
                        const Writer& writer);
        // Takes back what grouping wrote and keeps what the build needs of every batch filed so far.
        void StopWriting(VisibilityList& list);
        // Adds a batch to a shader batch, keeping what the build needs of it unless grouping writes it.
        void FileInto(ShaderBatch& shaderbatch, SurfaceBatch& batch);
        // Keeps what the build needs of a batch being filed; returns where.
        uint32_t Keep(const SurfaceBatch& batch);
        void BuildShaderBatch(VisibilityList& list, const Render::RenderPipelineSettings& key, ShaderBatch& batch,
                              const Writer& writer);
        // A shader batch's first draw record and instance word, then its draw count and statistics.
        void OpenShaderBatch(VisibilityList& list, ShaderBatch& batch);
        static void CloseShaderBatch(VisibilityList& list, ShaderBatch& batch, const Tally& tally);
        // Closes the shader batch grouping is writing, if any, and keeps its shadows to draw again.
        void CloseOpenShaderBatch(VisibilityList& list);
        // Appends a filed batch's instance block and draw record, or counts it as left out.
        // The draw range is read where it lies (the surface's, or the filed copy's), the rest from `surface`.
        void WriteBatch(VisibilityList& list, bool tessellated, ShaderBatch& shaderbatch, SurfaceBatch& batch,
                        const SurfaceDrawRange& range, const FiledBatch& surface, const Writer& writer, Tally& tally);
        static Writer WriterFor(CullingCamera& viewer);

        LastKey lastkey;
        Direct direct;
        // Whether grouping wrote the shader batches itself.
        bool written = false;
        // The view between grouping and building (the list holds no view once built).
        std::shared_ptr<CullingCamera> grouped;
    };
}
