#pragma once

#include "core/Object.h"
#include "culling/CullingView.h"
#include "culling/FiledBatch.h"
#include "culling/ShaderBatch.h"
#include "culling/SortedObject.h"
#include "culling/TerrainPatchRecord.h"
#include "math/Mat4.h"
#include "math/iVec3.h"
#include "render/RenderPipelineSettings.h"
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
        // Groups the view's batches (with the sky of a camera that clears to it) into shader batches, and adds to
        // `words` and `records` the most instance words and draw records that building them appends.
        virtual void Group(size_t& words, size_t& records);
        // Appends the instance words, draw records and light words of the grouped shader batches to the
        // visibility list's arrays.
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
            bool whitecolours = false;
            int32_t primitive = 0;
            float sortdistance = 0.0f;
            ShaderBatch* batch = nullptr;
        };

        void AddSky(const CullingCamera& camera);
        // Keeps what the build needs of a batch being filed; returns where.
        uint32_t Keep(const SurfaceBatch& batch);
        void BuildShaderBatch(VisibilityList& list, const Render::RenderPipelineSettings& key, ShaderBatch& batch,
                              bool tess, CullingLight* light);

        LastKey lastkey;
        // The view between grouping and building (the list holds no view once built).
        std::shared_ptr<CullingCamera> grouped;
    };
}
