#pragma once

// Conversions between the engine's math types and Bullet's. Engine matrices hold rows i, j, k (axes) and t
// (translation) for row vectors; Bullet's basis holds the axes as columns.

#include "math/Mat4.h"
#include "math/Vec3.h"

#include <LinearMath/btTransform.h>

namespace Vornek::Physics
{
    inline btVector3 ToBullet(const Vec3& v)
    {
        return {v.x, v.y, v.z};
    }

    inline Vec3 FromBullet(const btVector3& v)
    {
        return {float(v.x()), float(v.y()), float(v.z())};
    }

    // The rotation rows of m must be of unit length.
    inline btTransform ToBullet(const Mat4& m)
    {
        const btMatrix3x3 basis(m.i.x, m.j.x, m.k.x, m.i.y, m.j.y, m.k.y, m.i.z, m.j.z, m.k.z);
        return btTransform(basis, btVector3(m.t.x, m.t.y, m.t.z));
    }

    inline Mat4 FromBullet(const btTransform& transform)
    {
        const btMatrix3x3& b = transform.getBasis();
        const btVector3& o = transform.getOrigin();
        return {Vec3(b[0][0], b[1][0], b[2][0]), Vec3(b[0][1], b[1][1], b[2][1]), Vec3(b[0][2], b[1][2], b[2][2]),
                Vec3(o.x(), o.y(), o.z())};
    }
}
