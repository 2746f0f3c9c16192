#pragma once

#include "render/RenderInstancedModel.h"

namespace Vornek::Render
{
    // A render model drawn at a fixed number of instance matrices, relative to the node. Until a full set
    // arrives it draws nothing; a set of another size is refused with a warning and the old one kept.
    class RenderEmitter : public RenderInstancedModel
    {
    public:
        explicit RenderEmitter(int count);
        ~RenderEmitter() override = default;

        // They reach the records at the node's next build, which this does not ask for.
        virtual void SetInstances(std::vector<Mat4> instances);

    protected:
        const std::vector<Mat4>& InstancesToDraw() override { return current; }

    private:
        std::vector<Mat4> current;
    };
}
