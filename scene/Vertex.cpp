#include "scene/Vertex.h"

#include <cmath>

namespace Vornek
{
    namespace
    {
        // -1, 0 or 1 as a is less than, equivalent to or greater than b. NaN is above every number and equivalent
        // to any other NaN, so a NaN field cannot break the ordering of a sort or a map.
        int Compare(float a, float b)
        {
            const bool nanA = std::isnan(a);
            const bool nanB = std::isnan(b);
            if (nanA || nanB)
                return nanA == nanB ? 0 : (nanA ? 1 : -1);
            return a < b ? -1 : (b < a ? 1 : 0);
        }

        int Compare(const Vec3& a, const Vec3& b)
        {
            for (int axis = 0; axis < 3; ++axis)
                if (const int order = Compare(a[axis], b[axis]))
                    return order;
            return 0;
        }

        int Compare(const Vec4& a, const Vec4& b)
        {
            const float left[4] = {a.x, a.y, a.z, a.w};
            const float right[4] = {b.x, b.y, b.z, b.w};
            for (int i = 0; i < 4; ++i)
                if (const int order = Compare(left[i], right[i]))
                    return order;
            return 0;
        }
    }

    Vertex::Vertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords, float displacement)
        : position(position), texcoords(texcoords.x, texcoords.y, 0.0f, 0.0f), normal(normal),
          displacement(displacement)
    {
    }

    bool Vertex::operator<(const Vertex& other) const
    {
        int order = Compare(position, other.position);
        if (!order)
            order = Compare(normal, other.normal);
        if (!order)
            order = Compare(displacement, other.displacement);
        if (!order)
            order = Compare(texcoords, other.texcoords);
        if (!order)
            order = Compare(tangent, other.tangent);
        if (!order)
            order = Compare(bitangent, other.bitangent);
        if (order)
            return order < 0;
        // Bone data sorts the larger first.
        if (const int weights = Compare(boneweights, other.boneweights))
            return weights > 0;
        for (int i = 0; i < 4; ++i)
            if (boneindices[i] != other.boneindices[i])
                return boneindices[i] > other.boneindices[i];
        return false;
    }
}
