#include "scene/CameraProjection.h"

#include "math/Transform.h"

namespace Vornek
{
    namespace
    {
        bool HasPixels(const iVec2& size)
        {
            return size.x > 0 && size.y > 0;
        }
    }

    Vec3 CameraProjection::ToCameraSpace(const Vec3& point) const
    {
        return TransformPoint(point, Mat4(), matrix);
    }

    Vec3 CameraProjection::ToWorldSpace(const Vec3& point) const
    {
        return TransformPoint(point, matrix, Mat4());
    }

    Vec3 CameraProjection::Project(const Vec3& point, const iVec2& size) const
    {
        const Vec3 c = ToCameraSpace(point);
        if (mode != 1 && mode != 2)
            return c;
        if (!HasPixels(size))
            return Vec3(0.0f, 0.0f, c.z);
        const float w = float(size.x);
        const float h = float(size.y);
        if (mode == 1)
            return Vec3(c.x * zoom + w * 0.5f, h * 0.5f - c.y * zoom, c.z);
        return Vec3(w * 0.5f + (h * 0.5f) * (c.x / c.z) / tangent, h * 0.5f - (h * 0.5f) * (c.y / c.z) / tangent, c.z);
    }

    Vec3 CameraProjection::UnProject(const Vec3& screen, const iVec2& size) const
    {
        if (!HasPixels(size))
            return ToWorldSpace(Vec3(0.0f, 0.0f, screen.z));
        const float w = float(size.x);
        const float h = float(size.y);
        const float u = ((screen.x - w * 0.5f) / w) * 2.0f * (w / h);
        const float v = (screen.y - h * 0.5f) * (1.0f / h) * 2.0f;
        Vec3 c(u, v, screen.z);
        if (mode == 1)
            c = Vec3(u * h * 0.5f / zoom, -v * h * 0.5f / zoom, screen.z);
        else if (mode == 2)
            c = Vec3(screen.z * tangent * u, -(screen.z * tangent * v), screen.z);
        return ToWorldSpace(c);
    }
}
