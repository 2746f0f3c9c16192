/*
 * Implements a light that fills a box, with its size held in the descriptor. The local bounds
 * derive from that size and the range, so a new size is posted to the render twin, drops its
 * shadows and recomputes the bounds. Both ways of duplicating create a fresh light and hand it to
 * FinishDuplicate.
 */
#include "scene/BoxLight.h"

#include "core/Print.h"
#include "math/Transform.h"
#include "render/RenderLight.h"
#include "scripting/sol/sol.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    BoxLight::BoxLight()
    {
        volumevalues = {5.0f, 1.0f, 0.2f};
        occlusionculling = true;
        renderablecount = 1;
        localbounds = Aabb(Vec3(-0.5f), Vec3(0.5f));
        range = Vec2(0.0f, 1.0f);
        shadowmapsize = 1024;
    }

    std::shared_ptr<BoxLight> CreateBoxLight(std::shared_ptr<World> world)
    {
        return std::dynamic_pointer_cast<BoxLight>(CreateLight(std::move(world), Light::LIGHT_BOX));
    }

    void BoxLight::SetArea(float width, float height)
    {
        // Tested before the clamp, because std::max(NaN, 0) returns NaN. NaN also never equals
        // itself, so the check for an unchanged area below would never match.
        if (!std::isfinite(width) || !std::isfinite(height))
        {
            Print("Warning: Box light area must be numbers.");
            return;
        }
        width = std::max(width, 0.0f);
        height = std::max(height, 0.0f);
        // Setting the same area again costs nothing; otherwise each call would invalidate the
        // shadows.
        if (descriptor.coneangles == Vec2(width, height))
            return;
        descriptor.coneangles = Vec2(width, height);
        PostDescriptor();
        PostToLight([](Render::RenderLight& twin) { twin.InvalidateShadows(); });
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
    }

    void BoxLight::UpdateBounds(int flags)
    {
        // The local box is computed here and its bit removed, so the base class handles just the
        // remaining kinds.
        if (flags & BOUNDS_LOCAL)
        {
            localbounds = LightDescriptor::BoxLightLocalBounds(descriptor.coneangles, range);
            flags &= ~BOUNDS_LOCAL;
        }
        if (flags)
            Entity::UpdateBounds(flags);
    }

    bool BoxLight::IntersectsPoint(const Vec3& point, float radius)
    {
        // The identity matrix as source space means that the point is given in world coordinates.
        return localbounds.IntersectsPoint(TransformPoint(point, Mat4(), globalmatrix), radius);
    }

    sol::table BoxLight::debug(sol::this_state state) const
    {
        sol::table table = Entity::debug(state);
        table["area"] = GetArea();
        return table;
    }

    std::shared_ptr<Entity> BoxLight::Copy(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateBoxLight(std::move(destination));
        FinishDuplicate(made, recursive, callstart, true);
        return made;
    }

    std::shared_ptr<Entity> BoxLight::Instantiate(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateBoxLight(std::move(destination));
        // Goes through SetArea rather than writing the descriptor, so the render twin and the
        // bounds follow.
        made->SetArea(GetArea().x, GetArea().y);
        FinishDuplicate(made, recursive, callstart, false);
        return made;
    }
}
