#pragma once

#include "culling/CullingNode.h"

#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderMesh;
}

namespace Vornek::Culling
{
    class CullingBuffer;

    // The culling twin of a render model (models, sprites, brushes, terrain patches): its surfaces by level of
    // detail and the level-0 distance. A view's cull picks one level by distance and files that level's surfaces:
    // opaque ones into the view's batch of their mesh, transparent ones each as a sorted object.
    class CullingModel : public CullingNode
    {
        // What SimpleSurface found, first of the model's own fields: the line a cell's pack asks for with the node.
        mutable CullingSurface* simplesurface = nullptr;
        mutable bool simpleknown = false;

    public:
        CullingModel() = default;
        ~CullingModel() override = default;

        void Cull(const CullingView& view, bool test, int detail) override;
        // Files the level-0 surfaces into the cell's batches of the model's shadow class.
        void Collect(const std::shared_ptr<CullingOctreeNode>& cell) override;
        // Step 0 the array of levels, step 1 the surface lists of the first levels.
        void PrefetchParts(int step) const override;
        // Negative levels are ignored.
        virtual void SetLodDistance(int level, float distance);
        virtual void AddMesh(std::shared_ptr<CullingSurface> surface, int level);
        // Back to one empty level.
        virtual void Clear();
        // Draws records id + 1 to id + count in place of the model's own (none for 0, its own for -1).
        virtual void SetInstanceRecords(int32_t count);
        // The one surface a camera's cull files this model's own record into, when that is the whole of its cull:
        // no kids, no skeleton, no occlusion culling, its own record, one level of one surface. Else null. Kept
        // until the model tells its cell of a change (every pack of a moving model asks, and the levels lie apart).
        CullingSurface* SimpleSurface() const;
        // The projected height of the model's local bounding sphere on the buffer, in target pixels.
        virtual float GetScreenSize(const CullingCamera& viewer, const CullingBuffer& buffer) const;

        // The level drawn at distance d: level L for d in (x 2^(L-1), x 2^L] with x the level-0 distance, the last
        // level beyond. A level-0 distance of 0 or less sends every distance above it to the last level.
        int ChooseLevel(float d) const;

        std::vector<float> loddistances{10.0f};
        // Records drawn in place of the model's own (an emitter's or a particle system's instances): ids id + 1 to
        // id + instancerecords, none when 0; -1 draws the model's own record. Set through SetInstanceRecords once
        // the model is in a cell (the cell packs what it decides).
        int32_t instancerecords = -1;
        std::vector<std::vector<std::shared_ptr<CullingSurface>>> lods{1};

    protected:
        void WalkFactsChanged() override { simpleknown = false; }

    private:
        // Runs `file` with each id the model is drawn with: its instance records' ids, or its own.
        template <typename File>
        void ForEachDrawnId(File&& file) const
        {
            if (instancerecords < 0)
            {
                file(id);
                return;
            }
            for (int32_t record = 1; record <= instancerecords; ++record)
                file(id + record);
        }
        void FileSorted(const CullingView& view, const std::shared_ptr<CullingSurface>& surface,
                        std::shared_ptr<Render::RenderMesh> mesh);
    };
}
