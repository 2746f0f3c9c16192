#pragma once

#include "scene/Light.h"

namespace Vornek
{
    // A light that shines in every direction up to its far range; its bounds are the cube around that sphere.
    class PointLight : public Light
    {
    public:
        PointLight();
        ~PointLight() override = default;

        void UpdateBounds(int flags) override;
        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;
        // True when the point lies closer than radius + far range to the light.
        bool IntersectsPoint(const Vec3& point, float radius) override;

        // Publishes "PointLightClass".
        static void BindClass(sol::state* lua);
    };

    // The range sets near to 1% of it.
    std::shared_ptr<PointLight> CreatePointLight(std::shared_ptr<World> world, float range = 5.0f);
}
