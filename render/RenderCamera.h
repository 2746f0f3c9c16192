#pragma once

#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec4.h"
#include "math/iVec2.h"
#include "math/iVec4.h"
#include "render/RenderNode.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Vornek
{
    class Camera;
}

namespace Vornek::Core
{
    class IDHandle;
}

namespace Vornek::Culling
{
    class CameraVisibilityList;
    class CullingCamera;
}

namespace Vornek::Render
{
    class CameraPassTargets;
    class CameraPyramid;
    class RenderBuffer;
    class RenderContext;
    class RenderPostEffect;
    class RenderTexture;

    // A projection of the OpenGL form (Mat4::MakeFrustum, MakeOrthographic) in the renderer's clip space: z
    // forward, y down the picture, depth 0 at the near plane and 1 at the far plane.
    Mat4 ToVulkanClip(const Mat4& projection);

    // The render twin of a camera (and the base of a light's twin): the camera's projection and pass settings as
    // the render thread draws them. Each operation runs as a command posted by the camera and keeps its culling twin
    // in step; every frame the camera prepares its pass targets, projects for its target and writes its record (the
    // view settings and matrices the shaders read).
    class RenderCamera : public RenderNode
    {
    public:
        RenderCamera();
        ~RenderCamera() override = default;

        virtual void Initialize(std::shared_ptr<RenderWorld> renderworld, std::weak_ptr<Camera> camera);
        virtual void SetProjectionMode(int mode);
        virtual void SetZoom(float zoom);
        virtual void SetRange(float nearrange, float farrange);
        virtual void SetClearMode(int mode);
        virtual void SetClearColor(const Vec4& color);
        virtual void SetViewport(int x, int y, int width, int height);
        // Raises "Assert failed."; no caller (one of three such operations kept in the camera's interface).
        virtual void ReservedAssertC();
        virtual void SetRenderTarget(std::shared_ptr<RenderBuffer> target, int face);
        virtual void SetGamma(float gamma);
        virtual void SetWireframe(bool wireframe);
        // Keeps the pointer in one of eight slots (0 to 7; other indexes are ignored) that nothing reads.
        virtual void ReservedSlot(std::shared_ptr<Object> object, int index);
        // Replaces one of eight lists of values (0 to 7; other indexes are ignored) that nothing reads.
        virtual void ReservedVector(std::vector<float> values, int index);
        // Refused (nothing changes, nothing goes to the culling twin) on a device without refraction.
        virtual void SetRefraction(bool refraction);
        virtual void SetTessellation(float tessellation);
        // Off: the camera is drawn once more and then left as it is until Render asks for another drawing.
        virtual void SetRealtime(bool realtime);
        // A one-shot render request for a camera that is not drawn every frame.
        virtual void Render();
        virtual void SetDepthPrepass(bool prepass);
        // On: the camera's pass also draws into the extra buffer, with two more colour and two depth textures of
        // its target's size kept beside it; off: they are dropped at the next frame.
        virtual void SetExtraBuffers(bool extrabuffers);
        virtual void SetRenderMode(int mode);
        virtual void SetBackfaceCulling(int mode);
        // Makes a render texture of that size, format and sample count (with a device) and lets it go before it
        // returns: nothing of it is kept.
        virtual void ReservedTexture(const iVec2& size, int format, int samples);
        virtual void SetActive(bool option);
        virtual void SetDrawMeshes(bool flag);
        virtual void SetSize(int a, int b, int c);
        virtual void SetShadowRendering(bool shadows);
        bool GetShadowRendering() const { return shadowrendering; }
        // The multisample count of the camera's frame textures (0: none); above 1 its post effects take their
        // subpasses' multisampled shaders where they have one.
        virtual void SetSamples(int count);
        int GetSamples() const { return samples; }
        // Cameras of a world draw in ascending order.
        virtual void SetOrder(int order);
        // Keeps a flag and a value that nothing reads.
        virtual void ReservedSetting(bool flag, float value);
        virtual void SetFog(bool mode, const Vec2& range, const Vec4& color, const Vec2& angle);
        // Switches to this custom projection.
        virtual void SetCustomMatrix(const Mat4& matrix);
        // Each effect of the chain has 64 values, which its shaders read from the instance buffer at 64 x the first
        // of a block of 16 ids the effect takes from the node id pool; the first effects keep theirs by position.
        virtual void SetPostEffects(std::vector<std::shared_ptr<RenderPostEffect>> effects);
        // Slots outside the effect's 64 or effects outside the chain are left alone.
        virtual void SetPostEffectParameter(int effect, int slot, float value);
        // The value becomes the texture's bindless slot (the bits of -1 for none); the texture is kept.
        virtual void SetPostEffectTexture(int effect, int slot, std::shared_ptr<RenderTexture> texture);
        // Raises "Assert failed."; no caller.
        virtual void ReservedAssertA();
        // The first id of each effect's block of values, in chain order (-1 where the pool had no room).
        std::vector<int32_t> GetPostEffectBlocks() const;
        const std::vector<float>& GetPostEffectParameters() const { return posteffectparameters; }
        // On: after its passes the camera keeps the depth it drew as the next frame's depth history and builds its
        // depth pyramid from it (render/frame/CameraPyramid.h), which its shaders find through their push block; off:
        // both are dropped at the next frame.
        virtual void SetPyramid(bool pyramid);
        bool HasPyramid() const { return pyramid; }
        // Null while the camera has no pyramid.
        const std::shared_ptr<CameraPyramid>& GetPyramid() const { return pyramidtargets; }
        // The colour attachment cleared to all zeros whatever the clear colour (-1, the default: none), for a
        // camera whose picture is composed over others.
        virtual void SetZeroClearSlot(int slot);
        int GetZeroClearSlot() const { return zeroclearslot; }
        // How the camera's shaders take the world's environment; 2 is told to them in their push block.
        virtual void SetEnvironmentMode(int mode);
        int GetEnvironmentMode() const { return environmentmode; }
        int GetRenderMode() const { return rendermode; }

        std::shared_ptr<Culling::CullingCamera> GetCullingCamera() const;
        // The camera's entity is gone: it has no projection and draws nothing more, though its twin lives on until
        // the frames that may use it are done.
        void Release() override;
        bool IsReleased() const { return projectionmode == 0; }

        // The frame's projection for the target the camera draws into (its own, else the frame's): the world to
        // clip matrix with depth 0 at the near plane and y down the picture; the previous one is kept. The node is
        // marked for its record's upload.
        virtual void UpdateProjection(const RenderBuffer& target);
        // The camera's record: the node's words, then its view settings and matrices (world to view, the view it
        // was culled with, world to clip, and the previous frame's).
        void BuildInstanceData() override;
        // Keeps a flag that nothing reads.
        virtual void ReservedFlag(bool flag);
        // The larger of the camera's count limit (500) and its override (0): record word 46.
        virtual int GetCountLimit() const;
        // Raises "Assert failed."; no caller.
        virtual void ReservedAssertB();
        // Has no effect.
        virtual void ReservedOptions(bool flag, int a, float value, int b, int c);
        // A viewport with an area replaces the target's size.
        bool HasViewport() const { return viewportenabled && viewport.z > 0 && viewport.w > 0; }
        const Mat4& GetMatrix() const { return matrix; }
        int GetProjectionMode() const { return projectionmode; }
        bool IsWireframe() const { return wireframe; }
        // What the shaders see of the fog in the camera's record: on, with an alpha not at or below 0.
        bool HasFog() const { return fogmode && !(fogcolor.w <= 0.0f); }
        // The camera's batches that write depth are drawn first into depth alone, then in colour where their depth
        // is the nearest, so each pixel is shaded once.
        bool HasDepthPrepass() const { return depthprepass; }
        // The view the culling thread culled with for the newest list (world to view).
        Mat4 cullingmatrix;

        // What the frame reads of a camera (render thread).
        const Vec4& GetClearColor() const { return clearcolor; }
        int GetClearMode() const { return clearmode; }
        // The viewport in effect: zeros while it is off (the record keeps the last one set).
        const iVec4& GetViewport() const;
        int GetRenderTargetFace() const { return rendertargetface; }
        // Creation number, from 1, unique in the process: cameras of one order draw in creation order.
        const uint64_t serial;
        // Draw order: by order, then by serial.
        static bool DrawsBefore(const RenderCamera& a, const RenderCamera& b);
        const std::shared_ptr<RenderBuffer>& GetRenderTarget() const { return target; }
        int GetOrder() const { return order; }
        bool IsHidden() const { return hidden; }
        const std::vector<std::shared_ptr<RenderPostEffect>>& GetPostEffects() const { return posteffects; }
        bool GetRefraction() const { return refraction; }
        bool GetExtraBuffers() const { return extrabuffers; }
        // A camera that is not drawn every frame and has drawn since it was last asked to is left out.
        bool IsDrawnThisFrame() const { return realtime || !rendered; }
        // The frame drew the camera's view.
        void MarkRendered() { rendered = true; }

        // Before the context records the frame: makes, keeps or drops the targets the camera's pass and its
        // post-effect chain draw into, sized like the camera's target (render/RenderCameraTargets.cpp). Textures
        // made are handed to the context, which readies them for shaders with the frame's transfers.
        virtual void PrepareRenderTargets(RenderContext& context, const Culling::CameraVisibilityList& list);
        // Null until a frame needed them; active only when this frame's pass goes through them.
        const std::shared_ptr<CameraPassTargets>& GetPassTargets() const { return passtargets; }

    protected:
        static constexpr int PostEffectValues = 64, PostEffectIds = 16;

        void WriteExtraRecords(GPUBuffer& buffer) override;
        // Makes, keeps or drops the depth pyramid and history, sized like the camera's target.
        void PreparePyramid(RenderContext& context);
        // Lights make a culling twin of their own kind.
        explicit RenderCamera(std::shared_ptr<Culling::CullingCamera> twin);

        // Culling-side half of the twin's operations (render/RenderCameraCulling.cpp).
        void PostToCullingCamera(std::function<void(Culling::CullingCamera&)> change) const;
        void SendCullingInitialize(const std::shared_ptr<RenderWorld>& renderworld);
        void SendCullingTarget(const std::shared_ptr<RenderBuffer>& target);

        std::weak_ptr<Camera> camera;
        int projectionmode = 2;
        float zoom = 1.0f;
        Vec2 range{0.1f, 1000.0f};
        int clearmode = 3;
        Vec4 clearcolor;
        iVec4 viewport;
        std::shared_ptr<RenderBuffer> target;
        int rendertargetface = 0;
        bool viewportenabled = false;
        float gamma = 1.0f;
        bool wireframe = false;
        bool depthprepass = true;
        bool refraction = false;
        bool extrabuffers = false;
        float tessellation = 0.0f;
        bool realtime = true;
        bool rendered = false;
        int rendermode = 15;
        int order = 0;
        bool shadowrendering = true;
        // What the reserved operations keep; nothing reads them.
        bool reservedflag = false;
        std::array<std::shared_ptr<Object>, 8> reservedslots;
        std::array<std::vector<float>, 8> reservedvectors;
        bool reservedsettingflag = false;
        float reservedsettingvalue = 0.0f;
        bool fogmode = false;
        Vec2 fogrange{0.0f, 1000.0f};
        Vec4 fogcolor{1.0f, 1.0f, 1.0f, 0.0f};
        Vec2 fogangle{0.0f, 15.0f};
        // `matrix` was set from outside (SetCustomMatrix) and is kept as it stands.
        bool custommatrix = false;
        Mat4 projection, matrix, previousmatrix;
        // A second view matrix beside `matrix` (identity for a camera), and the one of the projection update
        // before; a light keeps two matrices of its own beside them.
        Mat4 secondarymatrix, previoussecondarymatrix;
        std::array<Mat4, 2> lightmatrices;
        int samples = 0;
        std::vector<std::shared_ptr<RenderPostEffect>> posteffects;
        std::vector<float> posteffectparameters;
        std::vector<std::shared_ptr<RenderTexture>> posteffecttextures;
        std::vector<std::shared_ptr<Core::IDHandle>> posteffectids;
        std::shared_ptr<CameraPassTargets> passtargets;
        bool pyramid = false;
        std::shared_ptr<CameraPyramid> pyramidtargets;
        int zeroclearslot = -1;
        int environmentmode = 0;
        // Record words the shaders are handed as they stand; no command changes them.
        int countlimit = 500;
        int countlimitoverride = 0;
        int recordflag = 1;
        // Milliseconds; word 47 carries it less the world's start time.
        uint64_t timestamp = 0;
    };
}
