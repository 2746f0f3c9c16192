#pragma once

#include "culling/CullingCamera.h"
#include "scene/LightDescriptor.h"

#include <memory>

namespace Vornek::Culling
{
    // The culling-thread twin of a render light: a copy of the light's descriptor, the light's volume, shadow
    // bookkeeping and the rules by which a view lists the light. Being a camera, its shadow view is culled like a
    // camera's view (by the light pass of a camera that lists it).
    class CullingLight : public CullingCamera
    {
    public:
        CullingLight();
        ~CullingLight() override = default;

        Mat4 GetBoundsMatrix() const override;
        // Index 1 is also the descriptor's bounds; the frustum follows for a 256 by 256 target (a probe, point or
        // box light without a hull yet keeps none until it is first projected).
        void SetBounds(const Aabb& box, int index) override;
        void SetMatrix(const Mat4& m, bool keep) override;
        // Lists the light for the view when its layers, the view's render mode and its volume allow, then
        // records it and visits its kids.
        void Cull(const CullingView& view, bool test, int detail) override;
        using CullingCamera::Cull;
        // Files the light in the cell's list of its type (types 0 to 3).
        void Collect(const std::shared_ptr<CullingOctreeNode>& cell) override;
        bool IsCulled(const CullingCamera& viewer) override;
        void UpdateProjection(const std::shared_ptr<CullingBuffer>& buffer) override;
        virtual void UpdateVolume();
        virtual void SetVolume(std::shared_ptr<Core::ConvexHull> hull) { volume = std::move(hull); }
        virtual void SetLinkedLight(std::shared_ptr<CullingLight> light) { linkedlight = light; }
        virtual void CacheStaticShadows() { staticshadowcached = true; }
        // Takes the type, range, cone angles and key; the bounds, matrix, volume and id stay the light's own.
        virtual void SetDescriptor(const LightDescriptor& record);
        // Asks for a new shadow view; one is listed in every pass until the render thread says it drew a view
        // answering this request (a pass's list can be passed over for a newer one that would not carry it).
        virtual void InvalidateShadows();
        // The render thread drew (or had no map for) the view listed for the request.
        void ShadowViewDrawn(uint64_t request);
        bool ShadowViewWanted() const { return shadowdrawn < shadowrequest; }
        // The camera whose view alone lists this light (a directional light made for a camera).
        virtual void SetBoundCamera(std::shared_ptr<CullingCamera> camera) { boundcamera = camera; }
        // A hook step with nothing to do: the light keeps no state that a hook would bring up to date.
        virtual void EmptyHook() {}

        bool volumedirty = true;
        LightDescriptor descriptor;
        // Requests for a shadow view so far (the first is the light's own) and the newest one drawn.
        uint64_t shadowrequest = 1;
        uint64_t shadowdrawn = 0;
        bool staticshadowcached = false;
        std::weak_ptr<CullingLight> linkedlight;
        std::weak_ptr<CullingCamera> boundcamera;
        // While a probe's capture is culled: the view it is culled for, whose directional lights the capture shows.
        const CullingCamera* capturingview = nullptr;
        std::shared_ptr<Core::ConvexHull> volume;

    private:
        // Probes, point and box lights place their hull themselves; other kinds project as a camera does.
        bool ProjectsOnItsOwn() const;
        bool MayBeListed(const CullingCamera& viewer) const;
        bool Reaches(const CullingCamera& viewer);
        // The zoom of a spot or box light from its outer cone angle, kept inside (0, 89.9] degrees.
        float ConeZoom() const;
    };
}
