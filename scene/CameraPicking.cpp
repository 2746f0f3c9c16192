/*
 * Converts between world points and screen pixels, casts pick rays through a pixel, and decides
 * which entities the camera skips. Project and UnProject work on the projection from GetProjection
 * and the framebuffer's size; Pick builds its ray from two UnProject calls and leaves the search
 * to the world. IsCulled relies on the frustum hull, the range and the world's view distances.
 */
#include "scene/Camera.h"

#include "core/Print.h"
#include "image/Framebuffer.h"
#include "scene/ConvexHull.h"
#include "scene/World.h"

namespace Vornek
{
    namespace
    {
        // Category 3 is limited by the camera's far range, while 0 to 2 index the world's table of
        // view distances.
        constexpr int ViewRangeFar = 3;

        // A null framebuffer counts as 0 by 0 pixels, which Pick then treats as nothing to hit.
        iVec2 SizeOf(const std::shared_ptr<Framebuffer>& framebuffer)
        {
            return framebuffer ? framebuffer->GetSize() : iVec2(0, 0);
        }
    }

    Vec3 Camera::Project(const Vec3& point, std::shared_ptr<Framebuffer> framebuffer)
    {
        return GetProjection().Project(point, SizeOf(framebuffer));
    }

    Vec3 Camera::UnProject(const Vec3& screen, std::shared_ptr<Framebuffer> framebuffer)
    {
        if (projectionmode == 0)
            RuntimeError("Invalid projection mode.");
        return GetProjection().UnProject(screen, SizeOf(framebuffer));
    }

    PickInfo Camera::Pick(std::shared_ptr<Framebuffer> framebuffer, float x, float y, float radius, bool closest,
                          const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        PickInfo info;
        auto owner = GetWorld();
        const iVec2 size = SizeOf(framebuffer);
        // A minimised window has no pixels to cast a ray through.
        if (!owner || size.x < 1 || size.y < 1)
            return info;
        // The third component is depth along the camera's axis, so the same pixel is unprojected
        // twice. With the default range the ray runs from depth 0.1 to depth 1000.
        const Vec3 start = UnProject(Vec3(x, y, range.x), framebuffer);
        const Vec3 end = UnProject(Vec3(x, y, range.y), framebuffer);
        owner->Pick(start, end, info, radius, closest, filter, extra);
        return info;
    }

    PickInfo Camera::Pick(std::shared_ptr<Framebuffer> framebuffer, const Vec2& position, float radius, bool closest,
                          const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        return Pick(std::move(framebuffer), position.x, position.y, radius, closest, filter, extra);
    }

    // Stops at the first test that rejects the entity: bounding sphere, box, view distance, then
    // occlusion. The bounds are the recursive ones.
    bool Camera::IsCulled(std::shared_ptr<Entity> entity)
    {
        Assert(entity != nullptr);
        ++cullingtests;
        const Aabb box = entity->GetBounds(BOUNDS_RECURSIVE);
        if (!frustum->IntersectsPoint(box.center, box.radius))
            return true;
        if (!frustum->IntersectsAabb(box))
            return true;
        if (projectionmode == PROJECTION_PERSPECTIVE)
        {
            // Distance is measured to the centre of the bounds. The far category adds the radius:
            // with a far range of 1000 and a radius of 5, culling starts beyond 1005. The near
            // categories compare the centre distance alone.
            const float distance = (box.center - GetPosition(true)).Length();
            const int category = entity->GetViewRange();
            if (category == ViewRangeFar && distance > range.y + box.radius)
                return true;
            auto owner = GetWorld();
            // Only the three near categories have a view distance; any other value has no distance test.
            if (owner && category >= 0 && category < ViewRangeFar && distance > owner->viewranges[size_t(category)])
                return true;
        }
        if (occlusionculling)
            return entity->IsOccluded(std::static_pointer_cast<Camera>(Self()), false);
        return false;
    }
}
