#pragma once

#include <DebugDraw.h>

#include <memory>
#include <vector>

namespace Vornek
{
    class Material;
    class Mesh;
}

namespace Vornek::Navigation
{
    // Collects what Recast's debug drawing draws into engine meshes, one per batch: lines and triangles (quads as
    // two triangles); point batches are dropped. Vertices drawn from three coordinates are raised by 0.25, those
    // drawn from a position array by 0.5, so the drawing sits above the surface it shows.
    class NavMeshDebugger : public duDebugDraw
    {
    public:
        void depthMask(bool state) override;
        void texture(bool state) override;
        void begin(duDebugDrawPrimitives prim, float size = 1.0f) override;
        void vertex(const float* pos, unsigned int color) override;
        void vertex(const float x, const float y, const float z, unsigned int color) override;
        void vertex(const float* pos, unsigned int color, const float* uv) override;
        void vertex(const float x, const float y, const float z, unsigned int color, const float u,
                    const float v) override;
        void end() override;
        virtual void Clear();

        std::vector<std::shared_ptr<Mesh>> meshes;
        std::shared_ptr<Mesh> currentmesh;
        std::shared_ptr<Material> material;
        int kind = DU_DRAW_POINTS;

    private:
        void Add(float x, float y, float z);
    };
}
