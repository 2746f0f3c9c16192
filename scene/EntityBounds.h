/*
 * Numeric settings of entities. The box flags are single bits, so all three together give 1 | 2 |
 * 4 = 7; the other enums count up from 0.
 */
#pragma once

namespace Vornek
{
    // Which boxes of an entity an operation means; the values combine.
    enum EntityBounds
    {
        BOUNDS_LOCAL = 1,
        BOUNDS_GLOBAL = 2,
        BOUNDS_RECURSIVE = 4,
    };

    enum PickMode
    {
        PICK_NONE = 0,
        PICK_MESH = 1,
        PICK_COLLIDER = 2,
    };

    // Exclusive values, not flags: PHYSICS_SOFTBODY is 3, the same as 1 | 2.
    enum PhysicsMode
    {
        PHYSICS_DISABLED = 0,
        PHYSICS_RIGIDBODY = 1,
        PHYSICS_PLAYER = 2,
        PHYSICS_SOFTBODY = 3,
        PHYSICS_KINEMATICBODY = 4,
    };

    enum CollisionType
    {
        COLLISION_NONE = 0,
        COLLISION_PROP = 1,
        COLLISION_SCENE = 2,
        COLLISION_PLAYER = 3,
    };
}
