#pragma once

#include "render/RenderCamera.h"
#include "scene/LightDescriptor.h"

#include <array>
#include <memory>
#include <vector>

namespace Vornek::Core
{
    class ConvexHull;
}

namespace Vornek::Culling
{
    class CameraVisibilityList;
    class CullingLight;
}

namespace Vornek::Render
{
    class EnvironmentFilter;
    class GPUDevice;
    class RenderTexture;

    // A spot light's outer cone angle in degrees, kept where it has an area and a projection (0 degrees has none,
    // 90 and more no finite one).
    float ClampedConeAngle(float degrees);

    // The render twin of every light kind. It keeps its own copy of the light's descriptor (with the bounds and
    // render id it maintains itself) and writes the light's GPU record from it; the frame gives it its shadow maps
    // (a probe its capture cube and filtered maps) and draws its views into them.
    class RenderLight : public RenderCamera
    {
    public:
        RenderLight();
        ~RenderLight() override = default;

        virtual void Initialize(std::shared_ptr<RenderWorld> renderworld, int type);
        using RenderCamera::Initialize;
        // Takes the record, keeping the twin's own bounds, render id and link, and passes a copy to the culling
        // twin.
        virtual void SetDescriptor(LightDescriptor record);
        // Marks the light's shadow for redrawing (ignored once a probe render texture is set).
        virtual void InvalidateShadows();
        // Whether the light reaches the point with the margin: within range of a probe or point light, inside a
        // spot light's cone, in a box light's own box, never for a directional light.
        bool IntersectsPoint(const Vec3& point, float margin) const override;
        void SetRange(float nearrange, float farrange) override;
        // The camera part, then the light part: range, cone, kind, falloff, shadow maps and the light matrix.
        void BuildInstanceData() override;
        virtual void SetShadowMapSize(int size);
        // A static light stays static: the first call redraws its shadow once and makes the node static.
        void SetStatic(bool isStatic) override;
        // The light's volume goes to the culling twin; the render side keeps nothing of it.
        virtual void SetVolume(std::shared_ptr<Core::ConvexHull> hull);
        // Would place the linked lights of a directional light that follows a node; no light follows one, so it
        // changes nothing.
        virtual void PlaceLinkedLights();
        virtual void SetLinkedLight(std::shared_ptr<RenderLight> light);
        virtual void SetProbeTexture(std::shared_ptr<RenderTexture> texture);
        virtual void SetProbeTarget(std::shared_ptr<RenderTexture> texture, int value);

        // The camera whose view alone lists this light (a directional light made for that camera).
        virtual void SetBoundCamera(std::shared_ptr<RenderCamera> camera);

        std::shared_ptr<Culling::CullingLight> GetCullingLight() const;
        const LightDescriptor& GetDescriptor() const { return descriptor; }
        const LightDescriptor& GetReceivedDescriptor() const { return receiveddescriptor; }
        // 1 / tan(outer cone angle) of a spot light.
        float GetProjectionScale() const { return zoom; }
        int GetLightType() const { return lighttype; }

        // --- Shadow maps (render thread, render/RenderLightShadows.cpp) ---
        // Spot, box and point lights draw shadow maps; a directional light's shadows are its cascades' maps.
        bool CastsShadowMap() const;
        // Shadow maps of a point light have one layer per cube face, as a probe's capture has.
        int CountShadowFaces() const;
        // Makes the depth map when the light has none or one of another size (the old one is kept until the
        // frames that sample it are done) and leaves a new one cleared to the far plane. False when the light
        // draws no shadow map (no shadows, no area, no device).
        bool CreateShadowMaps(GPUDevice& device);
        const std::shared_ptr<RenderTexture>& GetShadowMap() const { return shadowmap; }
        // Whether this view of the light is one its map does not show yet.
        bool IsNewShadowView(const std::shared_ptr<Culling::CameraVisibilityList>& view) const;
        // Keeps the view as the one the map shows and tells the culling twin that its request was answered.
        void MarkShadowViewDrawn(const std::shared_ptr<Culling::CameraVisibilityList>& view);
        // Tells the culling twin that the view's request needs no more views (drawn, or nothing to draw into).
        void ConfirmShadowView(const Culling::CameraVisibilityList& view) const;
        // The face matrices (world to clip) of the light's shadow views, from its drawn matrix; the record follows.
        void UpdateShadowProjection();
        const Mat4& GetFaceMatrix(int face) const { return facematrices.at(size_t(face)); }
        int GetShadowMapSize() const { return shadowmapsize; }
        void SetShadows(bool shadows) override;

        // --- Probes (render thread, render/RenderLightProbe.cpp) ---
        // A probe captures its surroundings into a cube map (all six faces from its position, when the culling
        // thread lists a new view of it) and lights the surfaces inside its box with the diffuse and specular maps
        // filtered from that cube; a probe given a cube map is filtered from it and captures nothing.
        bool IsProbe() const;
        // Makes the capture cube (with its mip chain), the depth it is drawn with and the filter of the probe's
        // maps when they are missing or of another size, and keeps the record's map slots current. Returns the
        // textures made, to be readied for the shaders.
        std::vector<std::shared_ptr<RenderTexture>> CreateProbeTextures(GPUDevice& device);
        // Null for a probe given its cube map and before CreateProbeTextures.
        const std::shared_ptr<RenderTexture>& GetProbeCapture() const { return probecapture; }
        const std::shared_ptr<RenderTexture>& GetProbeDepth() const { return probedepth; }
        // Null before CreateProbeTextures.
        EnvironmentFilter* GetProbeFilter() const { return probefilter.get(); }
        // Whether the cube the maps are filtered from shows something: a given cube map, or a drawn capture.
        bool HasProbeCube() const { return probetexture || probecaptured; }
        // Keeps the cascades of the view's directional lights that had no shadow map when the view was captured:
        // the capture shows those lights unshadowed.
        void MarkProbeCaptured(const Culling::CameraVisibilityList& view);
        // Asks for a new capture once a cascade the last one lacked has its map; once per arrival, not per frame.
        void RefreshForArrivedShadowMaps();
        // Whether the capture lacks a cascade's map that is still to come, or waits for the view asked for.
        bool AwaitsShadowMaps() const { return recapturepending || !awaitedmaps.empty(); }
        int CountProbeCaptures() const { return probecaptures; }

        // A per-camera directional light's link to its camera's twin, written before the light is shared.
        std::weak_ptr<RenderCamera> lightcamera;

    protected:
        // Culling-side half of the twin's operations (render/RenderLightCulling.cpp).
        void PostToCullingLight(std::function<void(Culling::CullingLight&)> change) const;
        void SendCullingDescriptor();
        void SendCullingLink(const std::shared_ptr<RenderLight>& sublight);
        // Lets go of the shadow map once the frames that may sample it are done (ReleaseShadowMaps).
    public:
        void ReleaseShadowMaps();

    protected:
        // The camera zoom the light's kind gives: 1 for the six faces of a point light or probe, the cone's for a
        // spot light, the map width for a box light.
        void UpdateZoom();
        // Half width and height at the near plane of a point light's or probe's cube face (+X, -X, +Y, -Y, +Z, -Z).
        Vec2 FaceHalfExtents(size_t face, float nearrange) const;
        // Keeps a render target the frames in flight may still use until their fences.
        static void RetireAfterFrames(std::shared_ptr<Object> target);
        // Lets go of a probe's capture targets and filtered maps the same way.
        void RetireProbeTargets();

        LightDescriptor descriptor;
        // The last descriptor received, as it came.
        LightDescriptor receiveddescriptor;
        // The matrix the light looks along (its drawn matrix, inverted for spot and box lights) and its range, as
        // the record was last built for a frame.
        Mat4 lightmatrix;
        Vec2 lightrange;
        int lighttype = 0;
        int shadowmapsize = 1024;
        std::vector<std::shared_ptr<RenderLight>> linkedlights;
        std::shared_ptr<RenderTexture> probetexture;
        std::shared_ptr<RenderTexture> proberendertexture;
        std::shared_ptr<RenderTexture> shadowmap;
        std::weak_ptr<Culling::CameraVisibilityList> drawnview;
        std::array<Mat4, 6> facematrices;
        std::shared_ptr<RenderTexture> probecapture, probedepth;
        std::shared_ptr<EnvironmentFilter> probefilter;
        bool probecaptured = false;
        int probecaptures = 0;
        std::vector<std::weak_ptr<RenderLight>> awaitedmaps;
        bool recapturepending = false;
        // The slots of the filtered maps the record holds (-1: none yet).
        std::array<int, 2> probeslots{-1, -1};
    };
}
