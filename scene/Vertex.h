#pragma once

#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <cstddef>
#include <cstdint>

namespace sol
{
    class state;
    class table;
    struct this_state;
}

namespace Vornek
{
    // The engine's one vertex record: 116 bytes, fields back to back, stored unchanged in scene data and plug-in
    // records. A plain value: no virtual functions, freely copied.
    class Vertex
    {
    public:
        Vec3 position;
        Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
        // x, y: texture-coordinate set 0; z, w: set 1.
        Vec4 texcoords;
        // All zero: the vertex has no normal.
        Vec3 normal;
        float displacement = 1.0f;
        Vec3 tangent;
        Vec3 bitangent;
        Vec4 boneweights;
        uint8_t boneindices[4] = {0, 0, 0, 0};
        // Normal along hard edges (written only by the model's edge analysis); all zero: none.
        Vec3 edgenormal;

        Vertex() = default;
        Vertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords, float displacement);

        // Field by field: position, normal, displacement, texcoords, tangent, bitangent, then the bone weights and
        // indices reversed (larger first). Colour and edge normal take no part. NaN sorts above every number and
        // equal to any NaN, so the order stays strict and weak whatever the floats hold.
        bool operator<(const Vertex& other) const;

        // A new script table with copies of the fields (not colour or edge normal).
        sol::table debug(sol::this_state state) const;

        // Publishes "VertexClass".
        static void BindClass(sol::state* lua);
    };

    static_assert(sizeof(Vertex) == 116);
    static_assert(offsetof(Vertex, color) == 12);
    static_assert(offsetof(Vertex, texcoords) == 28);
    static_assert(offsetof(Vertex, normal) == 44);
    static_assert(offsetof(Vertex, displacement) == 56);
    static_assert(offsetof(Vertex, tangent) == 60);
    static_assert(offsetof(Vertex, bitangent) == 72);
    static_assert(offsetof(Vertex, boneweights) == 84);
    static_assert(offsetof(Vertex, boneindices) == 100);
    static_assert(offsetof(Vertex, edgenormal) == 104);
}
