#pragma once

#include "math/iVec2.h"
#include "math/iVec4.h"
#include "scene/CameraProjection.h"
#include "scene/Entity.h"

#include <array>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderCamera;
}

namespace Vornek::Core
{
    class ConvexHull;
}

namespace Vornek
{
    class Framebuffer;
    class Map;
    class PostEffect;
    class Stream;
    class Texture;
    class TextureBuffer;

    enum CameraProjectionMode
    {
        PROJECTION_ORTHOGRAPHIC = 1,
        PROJECTION_PERSPECTIVE = 2,
    };

    enum ClearMode
    {
        CLEAR_COLOR = 1,
        CLEAR_DEPTH = 2,
    };

    // The render twin's render-mode value: the camera stores it (7 until set) and forwards it unchanged.
    using RenderMode = int;

    // The entity a world is seen through: a projection (perspective or orthographic) with its frustum hull, the
    // settings of the pass it renders, and a chain of post effects. Its render twin (a Render::RenderCamera) does the
    // drawing and learns of every change through one command. Made only by CreateCamera.
    class Camera : public Entity
    {
    public:
        Camera();
        ~Camera() override;

        // Projection and frustum.
        virtual void SetProjectionMode(int mode);
        int GetProjectionMode() const { return projectionmode; }
        // Zoom is 1 / tan(half the vertical field of view) in perspective, pixels per unit in orthographic mode. A
        // zoom that is not a finite positive number is refused with a warning.
        virtual void SetZoom(float zoom);
        float GetZoom() const { return zoom; }
        // Degrees, between 0 and 180 (exclusive); anything else is refused with a warning.
        virtual void SetFov(float degrees);
        float GetFov() const;
        // Near must lie below far, and above 0 in perspective; a range that cannot make a view volume is refused
        // with a warning.
        virtual void SetRange(float nearrange, float farrange);
        virtual void SetRange(const Vec2& range);
        Vec2 GetRange() const { return range; }
        virtual void UpdateFrustum();
        std::shared_ptr<Core::ConvexHull> GetFrustum() const { return frustum; }

        // Clear, viewport and target.
        virtual void SetClearMode(int mode);
        int GetClearMode() const { return clearmode; }
        virtual void SetClearColor(float r, float g, float b, float a);
        virtual void SetClearColor(const Vec4& color);
        Vec4 GetClearColor() const { return clearcolor; }
        // All four 0: no viewport (the whole target).
        virtual void SetViewport(int x, int y, int width, int height);
        virtual void SetViewport(const iVec2& position, const iVec2& size);
        virtual void SetViewport(const iVec4& rectangle);
        iVec4 GetViewport() const;
        virtual void SetRenderTarget(std::shared_ptr<TextureBuffer> target);
        std::shared_ptr<TextureBuffer> GetRenderTarget() const { return rendertarget; }

        // Render settings.
        virtual void SetGamma(float gamma);
        float GetGamma() const { return gamma; }
        virtual void SetWireframe(bool wireframe);
        bool GetWireframe() const { return wireframe; }
        virtual void SetRefraction(bool refraction);
        bool GetRefraction() const { return refraction; }
        virtual void SetTessellation(float tessellation);
        float GetTessellation() const { return tessellation; }
        virtual void SetRealtime(bool realtime);
        bool GetRealtime() const { return realtime; }
        virtual void Render();
        virtual void SetDepthPrepass(bool prepass);
        // The extra buffer and the textures kept beside it in the camera's pass targets.
        virtual void SetExtraBuffers(bool extrabuffers);
        bool GetExtraBuffers() const { return extrabuffers; }
        virtual void SetRenderMode(RenderMode mode);
        RenderMode GetRenderMode() const { return rendermode; }
        virtual void SetBackfaceCulling(int mode);
        virtual void SetCullingFlag(bool flag);
        bool GetCullingFlag() const { return cullingflag; }
        virtual void SetCullingParameters(int a, int b, int c);
        virtual void SetOrder(int order);
        int GetOrder() const { return order; }
        virtual void SetRenderOption(bool option);
        // On: the camera keeps the depth it drew as the next frame's depth history and a depth pyramid of it (each
        // level the farthest and nearest depth of what its texels cover), which its shaders read.
        virtual void SetPyramid(bool pyramid);
        // The colour attachment the camera clears to all zeros whatever its clear colour (-1: none).
        virtual void SetZeroClearSlot(int slot);
        // Off: the directional lights of the world drop their cascades for this camera.
        virtual void SetShadowRendering(bool shadows);
        bool GetShadowRendering() const { return shadowrendering; }
        virtual void SetNodeFlag(bool flag);
        virtual void SetProjectionMatrix(const Mat4& matrix);
        virtual void SetFogMode(bool mode);
        bool GetFogMode() const { return fogmode; }
        virtual void SetFogRange(float x, float y);
        Vec2 GetFogRange() const { return fogrange; }
        virtual void SetFogAngle(float x, float y);
        Vec2 GetFogAngle() const { return fogangle; }
        virtual void SetFogColor(const Vec4& color);
        virtual void SetFogColor(float r, float g, float b, float a);
        Vec4 GetFogColor() const { return fogcolor; }
        virtual void SetFlag(bool flag);
        bool GetFlag() const { return flag; }
        virtual void SetFactor(float factor);
        float GetFactor() const { return factor; }
        // On a camera the entity's render flag switches fog.
        void SetRenderFlag(bool flag) override;

        // Post effects: the chain and 64 slots per effect, each a float or a texture.
        virtual int AddPostEffect(std::shared_ptr<PostEffect> effect);
        virtual void ClearPostEffects();
        virtual void SetPostEffectParameter(int effect, int slot, float value);
        virtual void SetPostEffectParameter(int effect, int slot, int bits);
        virtual void SetPostEffectTexture(int effect, int slot, std::shared_ptr<Texture> texture);
        const std::vector<std::shared_ptr<PostEffect>>& GetPostEffects() const { return posteffects; }
        float GetPostEffectParameter(int effect, int slot) const;
        std::shared_ptr<Texture> GetPostEffectTexture(int effect, int slot) const;

        // Screen space: pixel x, y (origin top-left) and depth along the camera's axis.
        virtual Vec3 Project(const Vec3& point, std::shared_ptr<Framebuffer> framebuffer);
        // "Invalid projection mode." for a camera set to mode 0.
        virtual Vec3 UnProject(const Vec3& screen, std::shared_ptr<Framebuffer> framebuffer);
        // A ray from the near to the far plane under the pixel, picked in the camera's world. Without a world, a
        // framebuffer or pixels, nothing is hit.
        using Entity::Pick;
        virtual PickInfo Pick(std::shared_ptr<Framebuffer> framebuffer, float x, float y, float radius, bool closest,
                              const PickFilter& filter, const std::shared_ptr<Object>& extra);
        virtual PickInfo Pick(std::shared_ptr<Framebuffer> framebuffer, const Vec2& position, float radius,
                              bool closest, const PickFilter& filter, const std::shared_ptr<Object>& extra);
        // True when the entity is not drawn for this camera ("Assert failed." for an empty entity).
        virtual bool IsCulled(std::shared_ptr<Entity> entity);
        int CountCullingTests() const { return cullingtests; }

        // Copies and scene entries.
        virtual void CopySettings(std::shared_ptr<Camera> target, bool copy);
        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;
        bool Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;
        bool Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;

        void UpdateTransform() override;
        void UpdateBounds(int flags) override;
        sol::table debug(sol::this_state state) const override;

        std::shared_ptr<Render::RenderCamera> GetRenderCamera() const;
        // The projection as Project and UnProject use it.
        CameraProjection GetProjection() const;

        // Publishes "CameraClass", "CreateCamera", "Camera" and the clear-mode constants.
        static void BindClass(sol::state* lua);

        // Read-only outside the camera.
        const float& gammavalue;

    protected:
        friend std::shared_ptr<Camera> CreateCamera(std::shared_ptr<World> world, int mode);

        void PostToTwin(std::function<void(Render::RenderCamera&)> command);
        // Raises "Assert failed." without a twin.
        void CheckTwin() const;
        void PostFog();
        void CheckPostEffectSlot(int effect, int slot) const;
        void SendPostEffects();
        void FlipMirroredFaces();
        std::shared_ptr<Camera> Duplicate(std::shared_ptr<World> world, bool recursive, bool callstart, bool copy);

        RenderMode rendermode = 7;
        bool shadowrendering = true;
        int clearmode = CLEAR_COLOR | CLEAR_DEPTH;
        Vec4 clearcolor{0.0f, 0.0f, 0.0f, 0.0f};
        int projectionmode = PROJECTION_PERSPECTIVE;
        float zoom = 1.0f;
        bool refraction = false;
        bool extrabuffers = false;
        float aspect = 1.0f;
        float gamma = 1.0f;
        iVec4 viewport;
        bool wireframe = false;
        bool viewportset = false;
        std::vector<std::shared_ptr<PostEffect>> posteffects;
        float tangent = 1.0f;
        Vec2 range{0.1f, 1000.0f};
        int cullingtests = 0;
        bool cullingflag = false;
        bool flag = false;
        std::shared_ptr<Core::ConvexHull> frustum;
        std::shared_ptr<TextureBuffer> rendertarget;
        Vec2 fogrange{0.0f, 100.0f};
        Vec2 fogangle{0.0f, 35.0f};
        Vec4 fogcolor{1.0f, 1.0f, 1.0f, 1.0f};
        bool fogmode = false;
        int order = 0;
        bool realtime = true; // as the render twin starts
        float tessellation = 0.0f;
        std::vector<std::array<float, 64>> posteffectparameters;
        std::vector<std::array<std::shared_ptr<Texture>, 64>> posteffecttextures;
        float factor = 15.0f;
    };

    // A camera in the world (none: a camera in no world, whose twin is never initialised). The mode must be
    // PROJECTION_ORTHOGRAPHIC or PROJECTION_PERSPECTIVE; otherwise an error is printed and nothing is made.
    std::shared_ptr<Camera> CreateCamera(std::shared_ptr<World> world, int mode = PROJECTION_PERSPECTIVE);
}
