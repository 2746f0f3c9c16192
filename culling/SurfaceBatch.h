#pragma once

#include "core/Object.h"
#include "core/Prefetch.h"
#include "culling/CullingSurface.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Vornek::Render
{
    class RenderMesh;
}

namespace Vornek::Culling
{
    // The visible instances of one mesh in one view: (key, id) pairs while the view is culled, then, once sorted,
    // the ids as 16-bit words nearest first. The camera list files it under a shader batch and the build writes
    // its instance words and draw record.
    class SurfaceBatch : public Object
    {
    public:
        SurfaceBatch() = default;
        SurfaceBatch(const SurfaceBatch&) = default;
        SurfaceBatch& operator=(const SurfaceBatch&) = default;
        ~SurfaceBatch() override = default;

        // Appends (key, id); from four pairs on a full vector grows by 30 percent. Returns the pair's index.
        virtual int AddInstance(int id, float key);
        // Appends the value's low 16 bits to `values`; returns its index.
        virtual int AddValue(int value);
        // Appends each value's low 16 bits; returns the index of the last word of `values` (-1 when empty).
        virtual int AddValues(std::vector<int> added);
        // count 0, ids and values emptied; the pairs and references stay.
        virtual void Clear();
        // Asks for what a build reads some batches before it gets there (the batches and surfaces lie apart on the
        // heap): stage 0 what it reads of the batch, 1 of its surface, 2 its ids.
        // Inline, so that a constant stage costs only its requests.
        void Prefetch(int stage) const
        {
            if (stage == 0)
                PrefetchLines(&offset, &ids + 1);
            else if (stage == 1 && surface)
                PrefetchLines(&surface->material, &surface->drawrange + 1);
            else if (stage == 2 && !ids.empty())
                PrefetchLines(ids.data(), ids.data() + ids.size());
        }
        // Sorts the pairs by key (NaN keys last; equal keys in the order they were added), writes their ids nearest
        // first into `ids`, empties the pairs and returns the count. Sorting again without new pairs changes nothing.
        virtual int Sort();

        float nearest = 0.0f;
        int32_t pass = 0;
        std::vector<std::pair<float, int32_t>> instances;
        std::vector<uint16_t> values;
        // What a build reads of the batch, together (from `offset` to `ids`).
        int32_t offset = -1;
        int32_t count = 0;
        float sortdistance = 0.0f;
        int32_t order = 0;
        std::shared_ptr<Render::RenderMesh> mesh;
        std::shared_ptr<CullingSurface> surface;
        std::vector<uint16_t> ids;
    };
}
