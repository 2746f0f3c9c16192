/*
 * Pins down how a Vertex is constructed, ordered and shown to Lua scripts. Ordering gets two kinds
 * of test: a table of pairs that fixes which field decides and in which direction, and an
 * exhaustive check over triples that the order stays valid for sorting when fields hold NaN. The
 * script test passes a vertex into a Lua state and reads it back through its debug table, where
 * bone indices count from 1.
 */
#include "scene/Vertex.h"
#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace Vornek;

namespace
{
    TEST(VertexTest, DefaultsAndTheFourArgumentForm)
    {
        const Vertex plain;
        EXPECT_EQ(plain.color, Vec4(1, 1, 1, 1));
        // Displacement and colour default to one, not zero, so a vertex that leaves them alone is
        // white and fully displaced.
        EXPECT_EQ(plain.displacement, 1.0f);
        EXPECT_EQ(plain.position, Vec3());
        EXPECT_EQ(plain.texcoords, Vec4());
        EXPECT_EQ(plain.boneweights, Vec4());
        EXPECT_EQ(plain.edgenormal, Vec3());

        const Vertex made(Vec3(1, 2, 3), Vec3(0, 1, 0), Vec2(0.25f, 0.75f), 0.5f);
        EXPECT_EQ(made.position, Vec3(1, 2, 3));
        EXPECT_EQ(made.normal, Vec3(0, 1, 0));
        // The two-component coordinate fills the first pair of texcoords; the second pair stays
        // zero.
        EXPECT_EQ(made.texcoords, Vec4(0.25f, 0.75f, 0, 0));
        EXPECT_EQ(made.displacement, 0.5f);
        EXPECT_EQ(made.color, Vec4(1, 1, 1, 1));
        // The bitwise OR is zero only when all four indices are zero.
        EXPECT_EQ(made.boneindices[0] | made.boneindices[1] | made.boneindices[2] | made.boneindices[3], 0);
    }

    // Two vertices and the expected result of comparing them both ways. False in both directions
    // means that the order treats them as equivalent, not that they are equal.
    struct OrderCase
    {
        const char* name;
        Vertex a;
        Vertex b;
        bool aLess;
        bool bLess;
    };

    // Builds a default vertex with a few fields changed. Lambdas without captures convert to the
    // plain function pointer, which lets the case table describe each vertex in place.
    Vertex With(void (*change)(Vertex&))
    {
        Vertex vertex;
        change(vertex);
        return vertex;
    }

    TEST(VertexTest, OrderingDecidesFieldByFieldWithBoneDataReversed)
    {
        // Colour and edge normal take no part in the order, while bone weights and indices sort
        // the larger value first. Where two fields disagree the earlier one wins: displacement 0
        // against the default 1 puts the first vertex ahead although its texcoord 5 exceeds 0. NaN
        // sorts above numbers, and its sign makes no difference.
        const std::vector<OrderCase> cases = {
            {"colour only", Vertex(), With([](Vertex& v) { v.color = Vec4(0, 0, 0, 0); }), false, false},
            {"edge normal only", Vertex(), With([](Vertex& v) { v.edgenormal = Vec3(0, 0, 1); }), false, false},
            {"weights: larger first", With([](Vertex& v) { v.boneweights = Vec4(1, 0, 0, 0); }),
             With([](Vertex& v) { v.boneweights = Vec4(0.5f, 0.5f, 0, 0); }), true, false},
            {"bone indices: larger first", With([](Vertex& v) { v.boneindices[0] = 3; }), With([](Vertex& v) {
                 v.boneindices[0] = 2;
                 v.boneindices[1] = 9;
             }),
             true, false},
            {"position z before normal", With([](Vertex& v) {
                 v.position.z = 1;
                 v.normal = Vec3(-1, 0, 0);
             }),
             With([](Vertex& v) {
                 v.position.z = 2;
                 v.normal = Vec3(1, 0, 0);
             }),
             true, false},
            {"displacement before texcoords", With([](Vertex& v) {
                 v.displacement = 0;
                 v.texcoords.x = 5;
             }),
             With([](Vertex& v) { v.texcoords.x = 0; }), true, false},
            {"second texcoord set", Vertex(), With([](Vertex& v) { v.texcoords.w = 1; }), true, false},
            {"NaN above numbers", Vertex(), With([](Vertex& v) { v.position.x = NAN; }), true, false},
            {"NaN equivalent to NaN", With([](Vertex& v) { v.normal.y = NAN; }),
             With([](Vertex& v) { v.normal.y = -NAN; }), false, false},
        };
        for (const OrderCase& c : cases)
        {
            EXPECT_EQ(c.a < c.b, c.aLess) << c.name;
            EXPECT_EQ(c.b < c.a, c.bLess) << c.name;
        }
    }

    // A sort or a map needs a strict weak order whatever the fields hold; NaN in any float field must not break
    // irreflexivity, transitivity or transitivity of equivalence.
    TEST(VertexTest, OrderingStaysStrictAndWeakWithNaN)
    {
        // Holds the awkward neighbours: two zeros that compare equal, and infinity, which must
        // still be told apart from NaN.
        const float values[] = {-1.0f, 0.0f, -0.0f, 2.0f, NAN, std::numeric_limits<float>::infinity()};
        std::vector<Vertex> vertices;
        for (float x : values)
            for (float w : values)
            {
                Vertex vertex;
                // One field sorts smaller first and the other larger first, so NaN is tried in
                // both directions. Six values in each give 36 vertices and 36 * 36 * 36 = 46656
                // triples.
                vertex.position.x = x;
                vertex.boneweights.y = w;
                vertices.push_back(vertex);
            }
        // Equivalence as sorting sees it: neither vertex comes before the other. Plain comparison
        // would make NaN equivalent to every number, which breaks transitivity.
        const auto equivalent = [](const Vertex& a, const Vertex& b) { return !(a < b) && !(b < a); };
        for (const Vertex& a : vertices)
        {
            EXPECT_FALSE(a < a);
            for (const Vertex& b : vertices)
                for (const Vertex& c : vertices)
                {
                    // "Not p, or q" reads as "p implies q": if a is before b and b before c, then
                    // a must be before c. The next line demands the same of equivalence.
                    EXPECT_TRUE(!(a < b && b < c) || a < c);
                    EXPECT_TRUE(!(equivalent(a, b) && equivalent(b, c)) || equivalent(a, c));
                }
        }
        // std::sort requires a strict weak order of its operator, so it comes after the checks of
        // that order.
        std::sort(vertices.begin(), vertices.end());
        EXPECT_TRUE(std::is_sorted(vertices.begin(), vertices.end()));
    }

    TEST(VertexTest, ScriptsSeeTheFieldsAndAFixedBoneIndexContainer)
    {
        sol::state lua;
        lua.open_libraries();
        Core::InitLuaBindings(&lua);
        Vertex vertex;
        vertex.boneindices[0] = 7;
        vertex.boneindices[3] = 200;
        vertex.displacement = 0.25f;
        // The state receives a copy of the vertex, so the fields have to be set before this line.
        lua.set("v", vertex);
        EXPECT_TRUE(lua.script("return v:debug().boneindices[0] == nil").get<bool>());
        EXPECT_TRUE(lua.script("return v:debug().boneindices[5] == nil").get<bool>());
        // Lua index 1 is C++ index 0, and 4 is 3, so 0 and 5 lie outside and read as nil.
        EXPECT_EQ(lua.script("return v:debug().boneindices[1]").get<int>(), 7);
        // 200 does not fit a signed byte and would come back as -56 if the binding treated it as
        // one.
        EXPECT_EQ(lua.script("return v:debug().boneindices[4]").get<int>(), 200);
        EXPECT_EQ(lua.script("return #v:debug().boneindices").get<int>(), 4);
        // The container has a fixed length of four, so assigning to a fifth element raises an
        // error instead of growing it.
        EXPECT_ANY_THROW(lua.script("local b = v:debug().boneindices; b[5] = 1"));
        EXPECT_EQ(lua.script("return v:debug().displacement").get<float>(), 0.25f);
        EXPECT_TRUE(lua.script("return v:debug().color == nil and v:debug().edgenormal == nil").get<bool>());

        // The two vertices are globals so that the later scripts, run separately in the same
        // state, can still use them. They differ only in position z, 0 against 1.
        lua.script(R"(
            a = VertexClass.new()
            b = VertexClass.new()
            b.position = Vec3(0, 0, 1)
        )");
        EXPECT_TRUE(lua.script("return a < b and not (b < a)").get<bool>());
        // Equality of two vertex values is identity.
        EXPECT_FALSE(lua.script("return VertexClass.new() == VertexClass.new()").get<bool>());
        // The same object compared with itself, in contrast to the two separate but identical
        // vertices above.
        EXPECT_TRUE(lua.script("return a == a").get<bool>());
    }
}
