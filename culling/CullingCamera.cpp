#include "culling/CullingCamera.h"

namespace Vornek::Culling
{
    Vec3 CullingCamera::Project(const Vec3& point, const iVec2& targetsize) const
    {
        Vec3 p = projection.Project(point, targetsize);
        p.z /= projection.range.y;
        return p;
    }

    Vec3 CullingCamera::UnProject(const Vec3& fractions, const iVec2& targetsize) const
    {
        const Vec3 screen(fractions.x * float(targetsize.x), fractions.y * float(targetsize.y),
                          fractions.z * projection.range.y);
        return projection.UnProject(screen, targetsize);
    }
}
