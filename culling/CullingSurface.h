#pragma once

#include "core/Object.h"
#include "culling/SurfaceDrawRange.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Vornek::Render
{
    class RenderMesh;
}

namespace Vornek::Culling
{
    class CullingMaterial;

    // The culling twin of a render mesh: its render layers, material, flags word, whether its data is on the GPU
    // (with the ranges to draw it) and whether it is skinned. Changed only by commands the render mesh posts.
    class CullingSurface : public Object
    {
    public:
        CullingSurface();
        ~CullingSurface() override = default;

        virtual void SetSurfaceValue(float value) { surfacevalue = value; }
        virtual void SetRenderLayers(uint32_t layers) { renderlayers = layers; }
        // Changes nothing and keeps none of its arguments (nothing the surface holds depends on them).
        virtual void Update(std::shared_ptr<Object>, std::shared_ptr<Object>, std::shared_ptr<Object>) {}
        // An empty material clears it (the visibility list then draws with the engine's default material).
        virtual void SetMaterial(std::shared_ptr<CullingMaterial> value) { material = std::move(value); }
        // Changes nothing: the surface is read afresh by every pass.
        virtual void Refresh() {}
        virtual void SetSurfaceFlags(uint32_t value) { flags = value; }
        virtual void SetSkinned(bool value) { skinned = value; }
        virtual void SetRenderTwin(std::weak_ptr<Render::RenderMesh> twin) { rendertwin = std::move(twin); }
        // The ranges of the mesh's new upload: from now on the surface has data to draw.
        virtual void SetDrawRange(const SurfaceDrawRange& range);
        // 0 draws always, 4 only with tessellation, 3 only without.
        virtual void SetDrawFilter(int32_t filter) { drawfilter = filter; }

        // Process-wide, in creation order: keys the surface's batch in a view (see BatchMap).
        const uint64_t serial;

        float surfacevalue = 1.0f;
        uint32_t renderlayers = 0xFFFFFFFFu;
        std::weak_ptr<Render::RenderMesh> rendertwin;

        // Where the surface's batch lies in the batch map that last filed it, per lane of the map (see BatchMap).
        struct BatchPlace
        {
            uint64_t stamp = 0;
            uint32_t index = 0;
        };
        std::array<BatchPlace, 3> batchplaces;

        // What a list's build reads of the surface, together (from `material` to `drawrange`).
        std::shared_ptr<CullingMaterial> material;
        uint32_t flags = 0;
        int32_t drawfilter = 0;
        bool hasdata = false;
        bool skinned = false;
        SurfaceDrawRange drawrange;
    };
}
