#pragma once

#include "scene/Light.h"

namespace Vornek
{
    // A light that shines along its local +z axis inside a cone of two angles (outer, inner) measured from the axis.
    class SpotLight : public Light
    {
    public:
        SpotLight();
        ~SpotLight() override = default;

        void UpdateBounds(int flags) override;
        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;
        // With radius 0: whether the point lies inside the cone between the light and its far range; any other
        // radius reaches.
        bool IntersectsPoint(const Vec3& point, float radius) override;

        // Degrees. An angle that is not a number is refused with a warning; the outer angle is kept within
        // (0, 89.9] and the inner one within [0, outer].
        virtual void SetConeAngles(float outer, float inner);
        virtual Vec2 GetConeAngles() const { return coneangles; }

        // Publishes "SpotLightClass".
        static void BindClass(sol::state* lua);
    };

    std::shared_ptr<SpotLight> CreateSpotLight(std::shared_ptr<World> world);
}
