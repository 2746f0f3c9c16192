#pragma once

#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <functional>
#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Entity;
    class Face;
    class Mesh;
    class Object;

    // The result record of a ray pick.
    struct PickInfo
    {
        // Carries a Lua pick filter (and the script's extra value) through the native filter interface.
        class SolPickWrapper;

        bool success = false;
        Vec3 position;
        float distance = -1.0f;
        Mat4 matrix;
        Vec3 normal;
        Vec2 texcoords[2];
        std::shared_ptr<Entity> entity;
        std::shared_ptr<Mesh> mesh;
        int face = -1;
        // The hull or brush face hit, when the hit came from one.
        std::weak_ptr<Face> hullface;

        // Fills texcoords from the hit mesh, face, entity and position: the hit's barycentric coordinates in the
        // face (for a quad, in the half that holds the hit) weight the corners' texture coordinates. Stops without
        // a change at the first set it cannot compute (no mesh, no such face, a degenerate face).
        void UpdateTexCoords();

        // Publishes "PickInfoClass", the global "PickInfo" and the "PICK_" constants.
        static void BindClass(sol::state* lua);
    };

    // A pick filter: false skips the entity and its kids.
    using PickFilter = std::function<bool(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra)>;
}
