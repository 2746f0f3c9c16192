#pragma once

#include "scene/Light.h"

namespace Vornek
{
    // A light whose volume is a box: its area across local x and y, its range along z. Also serves as each cascade
    // of a directional light. The area lives in the descriptor's cone pair.
    class BoxLight : public Light
    {
    public:
        BoxLight();
        ~BoxLight() override = default;

        void UpdateBounds(int flags) override;
        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;
        // Whether the point, in the light's space, lies inside the local bounds grown by radius.
        bool IntersectsPoint(const Vec3& point, float radius) override;
        sol::table debug(sol::this_state state) const override;

        // A size that is not a number is refused with a warning; negative sizes count as 0.
        virtual void SetArea(float width, float height);
        virtual Vec2 GetArea() const { return descriptor.coneangles; }

        // Publishes "BoxLightClass" and "CreateBoxLight".
        static void BindClass(sol::state* lua);
    };

    std::shared_ptr<BoxLight> CreateBoxLight(std::shared_ptr<World> world);
}
