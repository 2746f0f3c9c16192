/*
 * Keeps the cone of a spot light and derives its bounds and its point test from it. SetConeAngles
 * stores the clamped angles in both the descriptor and coneangles; the geometry reads only the
 * outer angle and the far range, range.y. A new outer angle therefore renews bounds and octree
 * placement before the descriptor is posted, while a new inner angle is only posted.
 */
#include "scene/SpotLight.h"

#include "core/Print.h"
#include "math/Transform.h"
#include "render/RenderLight.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr float DegreesToRadians = 0.017453292f;
        // Past this the cone's tangent explodes and turns negative at 90 degrees.
        constexpr float WidestCone = 89.9f;
        // Keeps the tangent above zero, so the cone never collapses to a line.
        constexpr float NarrowestCone = 0.01f;
    }

    SpotLight::SpotLight()
    {
        range = Vec2(0.1f, 10.0f);
        shadowmapsize = 512;
        renderablecount = 1;
        occlusionculling = true;
    }

    std::shared_ptr<SpotLight> CreateSpotLight(std::shared_ptr<World> world)
    {
        return std::dynamic_pointer_cast<SpotLight>(CreateLight(std::move(world), Light::LIGHT_SPOT));
    }

    void SpotLight::SetConeAngles(float outer, float inner)
    {
        if (!std::isfinite(outer) || !std::isfinite(inner))
        {
            Print("Warning: Spot light cone angles must be numbers.");
            return;
        }
        // The outer angle is clamped first because it is the upper limit of the inner one: (120,
        // 100) becomes (89.9, 89.9).
        outer = std::clamp(outer, NarrowestCone, WidestCone);
        // An inner angle wider than the outer one becomes the outer one.
        inner = std::clamp(inner, 0.0f, outer);
        if (descriptor.coneangles == Vec2(outer, inner))
            return;
        const bool outerchanged = outer != descriptor.coneangles.x;
        descriptor.coneangles = Vec2(outer, inner);
        // Must be set before UpdateBounds runs, which takes the cone from here and not from the
        // descriptor.
        coneangles = descriptor.coneangles;
        if (outerchanged)
        {
            UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
            Refresh();
            UpdateOctree(false);
        }
        CheckTwin();
        PostDescriptor();
    }

    void SpotLight::UpdateBounds(int flags)
    {
        const float f = range.y;
        // Half the width of the cone per unit of depth. An outer angle of 45 degrees gives t = 1,
        // so a far range of 10 makes a local box from (-10, -10, 0) to (10, 10, 10).
        const float t = std::tan(coneangles.x * DegreesToRadians);
        if (flags & BOUNDS_LOCAL)
        {
            localbounds = Aabb(Vec3(-t * f, -t * f, 0.0f), Vec3(t * f, t * f, f));
            flags &= ~BOUNDS_LOCAL;
        }
        if (flags & BOUNDS_GLOBAL)
        {
            InvalidateRecursiveBounds();
            const Vec3 p = globalmatrix.GetTranslation();
            // The box starts at the light's position, the tip of the cone, and grows by the four
            // far corners, so it holds the whole cone under any rotation.
            Aabb box(p, p);
            for (const Vec3& corner : {Vec3(t * f, t * f, f), Vec3(-t * f, t * f, f), Vec3(-t * f, -t * f, f), Vec3(t * f, -t * f, f)})
                box.Merge(TransformPoint(corner, globalmatrix, Mat4()));
            bounds = box;
            flags &= ~BOUNDS_GLOBAL;
            PostToRenderNode([box = bounds](Render::RenderNode& twin) { twin.SetBounds(box, 0); });
        }
        // The bits handled above are cleared by now, so the base class sees only what is left.
        if (flags)
            Entity::UpdateBounds(flags);
    }

    bool SpotLight::IntersectsPoint(const Vec3& point, float radius)
    {
        if (radius != 0.0f)
            return true;
        // In the light's own space the axis is +z, so p.z is the depth and x, y give the distance
        // from the axis.
        const Vec3 p = TransformPoint(point, Mat4(), globalmatrix);
        if (p.z > range.y || p.z < 0.0f)
            return false;
        return std::sqrt(p.x * p.x + p.y * p.y) <= std::tan(coneangles.x * DegreesToRadians) * p.z;
    }

    std::shared_ptr<Entity> SpotLight::Copy(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateSpotLight(std::move(destination));
        FinishDuplicate(made, recursive, callstart, true);
        return made;
    }

    std::shared_ptr<Entity> SpotLight::Instantiate(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateSpotLight(std::move(destination));
        FinishDuplicate(made, recursive, callstart, false);
        return made;
    }
}
