#pragma once

#include "math/Mat4.h"
#include "render/RenderModel.h"

#include <vector>

namespace Vornek::Render
{
    // A render model drawn once per instance matrix instead of once at its own place: behind the node's own
    // record come one record per instance (the node's record, its matrix the instance's followed by the node's)
    // at the ids after the node's first, and the culling twin files those ids in place of the node's. A model
    // with no instances draws nothing. It takes `capacity` + 1 ids when it joins a world. Render thread only.
    class RenderInstancedModel : public RenderModel
    {
    public:
        static constexpr uint32_t FLAG_INSTANCED = 0x10;

        explicit RenderInstancedModel(int capacity);
        ~RenderInstancedModel() override = default;

        void BuildInstanceData() override;
        int GetCapacity() const { return capacity; }
        int CountDrawnInstances() const { return drawninstances; }

    protected:
        // The matrices the next build draws; at most `capacity` of them are.
        virtual const std::vector<Mat4>& InstancesToDraw() = 0;

    private:
        void WriteFirstVertex();
        void SendCullingInstanceRecords(int count);

        int capacity = 0;
        int drawninstances = -1;
    };
}
