/*
 * Registers script globals that carry values between spaces, each as a set of overloads told apart
 * by the number and types of the arguments. A pair of nils stands for world to world, and a pair
 * of matrices goes to the C++ function of the same name. Where carrying from world to world
 * changes nothing, the nil forms return the argument itself; where the function also brings its
 * result to a standard form, they still call it with two identity matrices.
 */
#include "math/Transform.h"

#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        using World = sol::nil_t;
    }

    // Each global tries its forms in order: the value with nil, nil (world to world), then with two matrices.
    // The scene publishes the forms that take entities.
    void BindTransformFunctions(sol::state* lua)
    {
        // The nil forms do no matrix work and return by value, so the script gets a point of its
        // own. Loose numbers are narrowed to float and come back as one Vec3.
        lua->set_function(
            "TransformPoint",
            sol::overload([](const Vec3& p, World, World) { return p; },
                          [](float x, float y, float z, World, World) { return Vec3(x, y, z); },
                          [](const Vec3& p, const Mat4& src, const Mat4& dst) { return TransformPoint(p, src, dst); },
                          [](float x, float y, float z, const Mat4& src, const Mat4& dst) {
                              return TransformPoint(x, y, z, src, dst);
                          }));
        // Length is kept in the nil forms too: (0, 3, 4) comes back unchanged, where
        // TransformNormal would shorten it.
        lua->set_function(
            "TransformVector",
            sol::overload([](const Vec3& v, World, World) { return v; },
                          [](float x, float y, float z, World, World) { return Vec3(x, y, z); },
                          [](const Vec3& v, const Mat4& src, const Mat4& dst) { return TransformVector(v, src, dst); },
                          [](float x, float y, float z, const Mat4& src, const Mat4& dst) {
                              return TransformVector(x, y, z, src, dst);
                          }));
        // The nil forms cannot simply return their input, since the result has to be of unit
        // length: (0, 3, 4) becomes (0, 0.6, 0.8).
        lua->set_function(
            "TransformNormal",
            sol::overload([](const Vec3& n, World, World) { return TransformNormal(n, Mat4Identity, Mat4Identity); },
                          [](float x, float y, float z, World, World) {
                              return TransformNormal(x, y, z, Mat4Identity, Mat4Identity);
                          },
                          [](const Vec3& n, const Mat4& src, const Mat4& dst) { return TransformNormal(n, src, dst); },
                          [](float x, float y, float z, const Mat4& src, const Mat4& dst) {
                              return TransformNormal(x, y, z, src, dst);
                          }));
        // The kind of value given decides the kind returned: a Vec3 of angles in degrees gives
        // angles, a Quat gives a Quat. The nil forms also pass through the matrix round trip, so
        // angles may return as an equivalent set.
        lua->set_function(
            "TransformRotation",
            sol::overload(
                [](const Vec3& euler, World, World) { return TransformRotation(euler, Mat4Identity, Mat4Identity); },
                [](const Quat& q, World, World) { return TransformRotation(q, Mat4Identity, Mat4Identity); },
                [](const Vec3& euler, const Mat4& src, const Mat4& dst) { return TransformRotation(euler, src, dst); },
                [](const Quat& q, const Mat4& src, const Mat4& dst) { return TransformRotation(q, src, dst); },
                [](float pitch, float yaw, float roll, const Mat4& src, const Mat4& dst) {
                    // Three loose angles give a Vec3 of angles, not a Quat.
                    return TransformRotation(pitch, yaw, roll, src, dst);
                }));
        // With nils the plane stays where it is but is still normalized, so scripts get a unit
        // normal from either form unless the normal is zero.
        lua->set_function(
            "TransformPlane",
            sol::overload([](const Plane& plane, const Mat4& src, const Mat4& dst) { return TransformPlane(plane, src, dst); },
                          [](float x, float y, float z, float d, const Mat4& src, const Mat4& dst) {
                              return TransformPlane(x, y, z, d, src, dst);
                          },
                          [](const Plane& plane, World, World) {
                              return TransformPlane(plane, Mat4Identity, Mat4Identity);
                          }));
        // Leaving out the flag chooses the approximate box, which is larger even between two
        // identity matrices: a cube of side 2 comes back with side 3.46, twice its half-diagonal
        // of 1.73. The nil forms return the box unchanged, and there the flag makes no difference
        // because nothing is carried.
        lua->set_function(
            "TransformAabb",
            sol::overload([](const Aabb& box, const Mat4& src, const Mat4& dst, bool exact) {
                              return TransformAabb(box, src, dst, exact);
                          },
                          [](const Aabb& box, const Mat4& src, const Mat4& dst) {
                              return TransformAabb(box, src, dst, false);
                          },
                          [](const Aabb& box, World, World) { return box; },
                          [](const Aabb& box, World, World, bool) { return box; }));
    }
}
