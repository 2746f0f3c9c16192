/*
 * Creates point lights, keeps their bounds in step with the far range and the position, and
 * duplicates them through the light's shared FinishDuplicate step.
 */
#include "scene/PointLight.h"

#include "math/Transform.h"
#include "render/RenderNode.h"

namespace Vornek
{
    PointLight::PointLight()
    {
        shadowmapsize = 512;
        renderablecount = 1;
        occlusionculling = true;
    }

    std::shared_ptr<PointLight> CreatePointLight(std::shared_ptr<World> world, float range)
    {
        // The cast yields null when CreateLight returns nothing or another type, hence the test
        // before the range is set.
        auto light = std::dynamic_pointer_cast<PointLight>(CreateLight(std::move(world), Light::LIGHT_POINT));
        if (light)
            light->Light::SetRange(range);
        return light;
    }

    // The cube around the sphere of the far range; the twin keeps the bounds it is sent.
    void PointLight::UpdateBounds(int flags)
    {
        // Only the translation of the global matrix is used, so rotation and scale do not change
        // the cube. With a far range of 5 at (10, 0, 0), x runs from 5 to 15 and y and z from -5
        // to 5.
        const float r = range.y;
        if (flags & BOUNDS_LOCAL)
        {
            localbounds = Aabb(Vec3(-r), Vec3(r));
            flags &= ~BOUNDS_LOCAL;
        }
        if (flags & BOUNDS_GLOBAL)
        {
            InvalidateRecursiveBounds();
            const Vec3 p = globalmatrix.GetTranslation();
            bounds = Aabb(p - Vec3(r), p + Vec3(r));
            flags &= ~BOUNDS_GLOBAL;
            PostToRenderNode([box = bounds](Render::RenderNode& twin) { twin.SetBounds(box, 0); });
        }
        // Bits handled above are cleared, so the base class does not overwrite these boxes with
        // its own.
        if (flags)
            Entity::UpdateBounds(flags);
    }

    bool PointLight::IntersectsPoint(const Vec3& point, float radius)
    {
        return (point - globalmatrix.GetTranslation()).Length() < radius + range.y;
    }

    std::shared_ptr<Entity> PointLight::Copy(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreatePointLight(std::move(destination), 5.0f);
        FinishDuplicate(made, recursive, callstart, true);
        return made;
    }

    std::shared_ptr<Entity> PointLight::Instantiate(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreatePointLight(std::move(destination), 5.0f);
        FinishDuplicate(made, recursive, callstart, false);
        return made;
    }
}
