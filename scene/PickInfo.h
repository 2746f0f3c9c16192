#pragma once

#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <functional>
#include <memory>

namespace Vornek
{
    class Entity;
    class Mesh;
    class Object;

    // The result record of a ray pick.
    struct PickInfo
    {
        bool success = false;
        Vec3 position;
        float distance = -1.0f;
        Mat4 matrix;
        Vec3 normal;
        Vec2 texcoords[2];
        std::shared_ptr<Entity> entity;
        std::shared_ptr<Mesh> mesh;
        int face = -1;
    };

    // A pick filter: false skips the entity and its kids.
    using PickFilter = std::function<bool(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra)>;
}
