#pragma once

#include "scene/Light.h"

#include <array>

namespace Vornek
{
    class Framebuffer;

    // The light with parallel rays. The light a user makes owns one per-camera light for each camera that renders
    // its world with shadows; each per-camera light owns four box lights, one per shadow cascade, which the world's
    // render step fits to consecutive depth slices of its camera's view.
    class DirectionalLight : public Light
    {
    public:
        DirectionalLight();
        ~DirectionalLight() override = default;

        void SetRenderLayers(unsigned layers, bool recursive = false) override;
        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;
        void SetHidden(bool hidden) override;
        void SetShadows(bool shadows) override;
        // A directional light reaches every point.
        bool IntersectsPoint(const Vec3& point, float radius) override;
        void Refresh() override;

        // Makes the per-camera light for the camera ("camera must not be NULL" for none), replacing an earlier one.
        virtual void AddCamera(std::shared_ptr<Camera> camera);
        // On a per-camera light: fits its cascades to the camera's view of this frame.
        virtual void UpdateCascades(std::shared_ptr<Camera> camera, std::shared_ptr<Framebuffer> framebuffer);
        // An index outside the cascades is skipped; per-camera lights receive the call in every case.
        virtual void SetCascadeBias(float constant, float slope, int cascade);
        virtual void SetCascadeShadowFilter(int value, int cascade);
        // Drops the camera's per-camera light (and its cascades).
        void RemoveCamera(const Camera& camera);
        // Erases the entries of cameras that are gone.
        void DropExpiredCameras();

        Vec2 GetCascadeBias(int cascade) const { return cascadebiases.at(size_t(cascade)); }
        int GetCascadeShadowFilter(int cascade) const { return cascadefilters.at(size_t(cascade)); }
        int CountCascades() const { return cascadecount; }

        // Publishes "DirectionalLightClass".
        static void BindClass(sol::state* lua);

    private:
        std::array<int, 4> cascadefilters{3, 3, 3, 3};
        std::array<Vec2, 4> cascadebiases{Vec2(400.0f, 3.0f), Vec2(400.0f, 3.0f), Vec2(400.0f, 3.0f), Vec2(400.0f, 3.0f)};
        int cascadecount = 4;
    };

    std::shared_ptr<DirectionalLight> CreateDirectionalLight(std::shared_ptr<World> world);
}
