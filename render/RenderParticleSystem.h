#pragma once

#include "render/RenderInstancedModel.h"

#include <memory>

namespace Vornek::Render
{
    // A render model drawn at a changing number of instance matrices, relative to the node, up to a maximum. The
    // matrices arrive by shared pointer and are copied at the next build, which drops them; a build with none
    // pending draws nothing. Beyond the maximum the first ones are drawn, with a warning.
    class RenderParticleSystem : public RenderInstancedModel
    {
    public:
        explicit RenderParticleSystem(int maximum);
        ~RenderParticleSystem() override = default;

        // Marks the node for its next build.
        virtual void SetInstances(std::shared_ptr<const std::vector<Mat4>> instances);

    protected:
        const std::vector<Mat4>& InstancesToDraw() override;

    private:
        std::shared_ptr<const std::vector<Mat4>> pending, held;
        const std::vector<Mat4> none;
    };
}
