// The math types as scripts see them: constructor functions, usertype names, swizzles, numeric index, overloads
// and their failures.
#include "math/MathBindings.h"
#include "scripting/sol/sol.h"
#include "tests/support/LuaHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace Vornek;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
    // Raised by sol when no overload fits the arguments. Tests look for it as a part of the
    // message, since Lua may add more text around it.
    constexpr const char* noMatch = "sol: no matching function call takes this number of arguments and the specified types";

    // GoogleTest makes a new fixture object for each test and runs SetUp before its body, so the
    // bindings and the Lua helpers are in place when a test starts.
    class MathLua : public ::testing::Test, protected Testing::LuaHarness
    {
    protected:
        void SetUp() override
        {
            // Lua has to be open before BindMath, which is handed the state behind the pointer.
            OpenLua();
            BindMath(&*lua);
            // Compares components of two values given as Lua expressions.
            lua->script(R"(
                function same(a, b, keys)
                    for _, k in ipairs(keys) do
                        if math.abs(a[k] - b[k]) > 1e-6 then return false end
                    end
                    return true
                end
                function xyz(v) return v.x .. ", " .. v.y .. ", " .. v.z end
            )");
        }

        // Takes an expression, not statements. Tests that need local variables or assignments
        // therefore wrap them in a function called on the spot; ErrorOf is given whole chunks with
        // their own return.
        bool True(const std::string& expression) { return Eval<bool>(expression); }
        std::string Text(const std::string& expression) { return Eval<std::string>(expression); }
    };
}

TEST_F(MathLua, TwoComponentVectors)
{
    // The swizzle gives (2, 1), and building a Vec3 from a Vec2 fills z with 0. The \".0\" shows
    // that Lua holds the components as floats.
    EXPECT_EQ(Text("xyz(Vec3(Vec2(1, 2).yx))"), "2.0, 1.0, 0.0");
    // A swizzle on the left hands out values in the order of its letters: 5 goes to g, which is y,
    // and 6 to r, which is x.
    EXPECT_TRUE(True("(function() local v = Vec2(1, 2); v.gr = Vec2(5, 6); return v.x == 6 and v.y == 5 end)()"));
    // Numeric indices start at 0, unlike Lua's own tables, so 1 means y. Past either end they
    // raise an error.
    EXPECT_TRUE(True("(function() local v = Vec2(1, 2); v[1] = 7; return v.y == 7 and v[0] == 1 end)()"));
    EXPECT_THAT(ErrorOf("return Vec2(1, 2)[2]"), HasSubstr("Index out of range."));
    EXPECT_THAT(ErrorOf("return Vec2(1, 2)[-1]"), HasSubstr("Index out of range."));
    EXPECT_TRUE(True("Vec2(1, 2) * 2 == Vec2(2, 4) and Vec2(1, 2) * Vec2(3, 4) == Vec2(3, 8)"));
    // A number is accepted on the right of the operator only; on the left there is no matching
    // overload.
    EXPECT_THAT(ErrorOf("return 2 * Vec2(1, 2)"), HasSubstr(noMatch));
    EXPECT_THAT(ErrorOf("return Vec2()"), HasSubstr(noMatch));
    EXPECT_THAT(Text("tostring(Vec2(1, 2))"), StartsWith("Vec2: 0x"));
    EXPECT_EQ(Eval<double>("Vec2(3, 4):Length()"), 5);
    // x decides before y: 1 < 2 settles it although 5 > 0.
    EXPECT_TRUE(True("Vec2(1, 5) < Vec2(2, 0) and not (Vec2(1, 5) < Vec2(1, 5))"));

    // Halves round away from zero, 2.5 to 3 and -2.5 to -3. The iVec3 constructor truncates
    // instead.
    EXPECT_TRUE(True("iVec2(2.5).x == 3 and iVec2(2.5).y == 3"));
    EXPECT_TRUE(True("iVec2(-2.5, 1).x == -3 and math.type(iVec2(-2.5, 1).x) == 'integer'"));
    EXPECT_TRUE(True("iVec2(1, 2):debug().y == 2"));
    EXPECT_TRUE(True("(-iVec2(1, 2) + iVec2(5, 5)).x == 4"));
}

TEST_F(MathLua, DoublePairStaysDouble)
{
    EXPECT_TRUE(True("type(dVec2) == 'table' and dVec2.new().x == 0"));
    // The % operator is the dot product. The result equals the double 1e-10 exactly, which a
    // detour through float would spoil.
    EXPECT_TRUE(True(R"((function()
        local a, b = dVec2.new(), dVec2.new()
        a.x = 1e-10; b.x = 1
        return a % b == 1e-10
    end)())"));
    EXPECT_TRUE(True("(function() local v = dVec2.new(); v.x = 1; return (v * 0.1).x == 0.1 end)()"));
}

TEST_F(MathLua, ThreeComponentVectors)
{
    // Missing numbers repeat the last one given, so z becomes 3, while a shorter vector is filled
    // up with 0.
    EXPECT_EQ(Text("xyz(Vec3(2, 3))"), "2.0, 3.0, 3.0");
    EXPECT_EQ(Text("xyz(Vec3(Vec2(2, 3)))"), "2.0, 3.0, 0.0");
    EXPECT_THAT(ErrorOf("return Vec3()"), HasSubstr(noMatch));
    // Vec3 is a plain function, so it has no new or other members to call; dVec3 follows the same
    // pattern and keeps its table under dVec3Class.
    EXPECT_TRUE(True("type(Vec3) == 'function'"));
    EXPECT_TRUE(True("Vec3(1, 2, 3) + 1 == Vec3(2, 3, 4)"));
    EXPECT_THAT(ErrorOf("return 1 + Vec3(1, 2, 3)"), HasSubstr(noMatch));
    EXPECT_TRUE(True("Vec3(3, 4, 0):Length() == 5 and Vec3(1, 2, 3).xy == Vec2(1, 2) and Vec3(1, 2, 3)[0] == 1"));
    // A fractional index is rounded, not cut: 1.5 becomes 2 and reads z.
    EXPECT_EQ(Eval<double>("Vec3(1, 2, 3)[1.5]"), 3);
    EXPECT_THAT(ErrorOf("return Vec3(1, 2, 3)[3]"), HasSubstr("Index out of range."));
    EXPECT_THAT(ErrorOf("return Vec3(1, 2, 3)[-1]"), HasSubstr("Index out of range."));
    EXPECT_THAT(ErrorOf("for k in pairs(Vec3(1, 2, 3)) do end"),
                HasSubstr("sol: cannot call '__pairs/pairs' on type 'Vec3': it is not recognized as a container"));
    EXPECT_TRUE(True("Vec3(1, 2, 3) == Vec3(1, 2, 3) and Vec3(1, 2, 3) < Vec3(1, 2, 4)"));
    // Just == and < are available; scripts cannot count on Lua to derive <= from them.
    EXPECT_THAT(ErrorOf("return Vec3(1, 2, 3) <= Vec3(1, 2, 3)"), HasSubstr("attempt to compare"));
    EXPECT_TRUE(True("(function() local v = Vec3(1, 2, 3); v.zx = Vec2(5, 6); return v == Vec3(6, 2, 5) end)()"));
    EXPECT_TRUE(True("(function() local v = Vec3(1, 2, 3); v.br = Vec2(5, 6); return v == Vec3(6, 2, 5) end)()"));
    EXPECT_TRUE(True("Vec3(1, 2, 3).bgr == Vec3(3, 2, 1) and Vec3(1, 2, 3).zx == Vec2(3, 1)"));
    // 1 * 4 + 2 * 5 + 3 * 6 = 32, the dot product again.
    EXPECT_TRUE(True("Vec3(1, 2, 3) / 2 == Vec3(0.5, 1, 1.5) and Vec3(1, 2, 3) % Vec3(4, 5, 6) == 32"));
    EXPECT_TRUE(True("Vec3(1, 0, 0):Cross(Vec3(0, 1, 0)) == Vec3(0, 0, 1)"));
    // Assignment in Lua shares the object and does not copy it, so a change through b shows in a.
    EXPECT_TRUE(True("(function() local a = Vec3(1, 2, 3); local b = a; b.x = 9; return a.x == 9 end)()"));
    EXPECT_THAT(ErrorOf("return Vec3(1, 2, 3).Length()"), HasSubstr("received nil for 'self' argument"));
    // A two-letter swizzle takes a Vec2 and nothing longer; the extra component is not dropped
    // silently.
    EXPECT_THAT(ErrorOf("local v = Vec3(1); v.xy = Vec3(1)"), HasSubstr("stack index 2"));
    // The component is stored as float, so 0.1 reads back as the nearest float widened to double.
    EXPECT_TRUE(True("(function() local v = Vec3(1); v.x = 0.1; return v.x == 0.10000000149011612 end)()"));
}

TEST_F(MathLua, DoubleThreeVectorStaysDouble)
{
    EXPECT_TRUE(True("type(dVec3Class) == 'table' and dVec3Class.new().z == 0"));
    EXPECT_THAT(ErrorOf("return dVec3Class.new(1)"), HasSubstr(noMatch));
    // Equality with 0.1 proves that no step went through float; compare the float result for Vec3
    // above.
    EXPECT_TRUE(True("(dVec3(1, 2, 3) * 0.1).x == 0.1 and dVec3(0.1, 0.2).z == 0.2"));
    EXPECT_TRUE(True("dVec3(1, 2, 3).bgr.x == 3 and dVec3(1, 2, 3).zx.y == 1"));
    EXPECT_TRUE(True("dVec3(1, 2, 3) < dVec3(1, 2, 4) and dVec3(1, 2, 3) == dVec3(1, 2, 3)"));
    EXPECT_EQ(Eval<double>("dVec3(1, 2, 3) % dVec3(1, 1, 1)"), 6);
}

TEST_F(MathLua, IntegerThreeVector)
{
    // The constructor cuts towards zero, 2.5 to 2 and -1.9 to -1, while assigning 2.5 to a
    // component further down rounds it to 3. Scripts can see this difference.
    EXPECT_EQ(Text("xyz(iVec3(2.5, 2.5, 2.5))"), "2, 2, 2");
    EXPECT_EQ(Text("xyz(iVec3(1.9, -1.9, 2))"), "1, -1, 2");
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold, so a conversion through
    // float would give a neighbour.
    EXPECT_EQ(Eval<int64_t>("iVec3(16777217.5, 0, 0).x"), 16777217) << "truncated in double, not through float";
    EXPECT_TRUE(True("(function() local v = iVec3(1, 2, 3); v.x = 2.5; return v.x == 3 end)()"));
    EXPECT_EQ(Text("(function() local v = iVec3(1, 2, 3); v.zx = iVec2(4, 5); return xyz(v) end)()"), "5, 2, 4");
    EXPECT_EQ(Text("xyz(iVec3(1, 2, 3).zyx)"), "3, 2, 1");
    EXPECT_TRUE(True("(function() local v = iVec3(1, 2, 3); v[2] = 7; return v.z == 7 end)()"));
    EXPECT_THAT(ErrorOf("return iVec3(1, 2, 3)[3]"), HasSubstr("Index out of range."));
    EXPECT_THAT(ErrorOf("return iVec3(1, 2, 3)[-1]"), HasSubstr("Index out of range."));
    EXPECT_THAT(ErrorOf("return iVec3(5)"), HasSubstr(noMatch));
    EXPECT_EQ(Text("xyz(iVec3Class.new())"), "0, 0, 0");
    // iVec3 has no order, although iVec4 does, so scripts cannot sort by it directly.
    EXPECT_THAT(ErrorOf("return iVec3(1, 2, 3) < iVec3(1, 3, 0)"), HasSubstr("attempt to compare"));
    EXPECT_TRUE(True("iVec3(1, 2, 3) == iVec3(1, 2, 3) and iVec3(1, 2, 3):debug().z == 3"));
    EXPECT_EQ(Text("xyz(-iVec3(1, 2, 3) + iVec3(1, 1, 1) - iVec3(2, 2, 2))"), "-2, -3, -4");
}

TEST_F(MathLua, FourComponentVectors)
{
    // The fill rules match Vec3: numbers repeat the last one, shorter vectors leave the rest at 0.
    EXPECT_TRUE(True("Vec4(1, 2) == Vec4(1, 2, 2, 2) and Vec4(1, 2, 3) == Vec4(1, 2, 3, 3)"));
    EXPECT_TRUE(True("Vec4(Vec2(1, 2)) == Vec4(1, 2, 0, 0) and Vec4(Vec3(1, 2, 3)) == Vec4(1, 2, 3, 0)"));
    EXPECT_THAT(ErrorOf("return Vec4()"), HasSubstr(noMatch));
    EXPECT_THAT(ErrorOf("return Vec4(Vec4(1))"), HasSubstr(noMatch));
    EXPECT_TRUE(True("(function() local v = Vec4(1, 2, 3, 4); v[3] = 8; return v.w == 8 and v[2.5] == 8 end)()"));
    EXPECT_THAT(ErrorOf("return Vec4(1)[4]"), HasSubstr("Index out of range."));
    EXPECT_THAT(ErrorOf("return Vec4(1)[-1]"), HasSubstr("Index out of range."));
    // A name that is not a member falls through to the numeric index, so a misspelt one is
    // reported as a wrong argument type and not as an unknown field.
    EXPECT_THAT(ErrorOf("return Vec4(1).foo"), HasSubstr("stack index 2, expected number, received string"));
    // These names are known but cannot be read, which raises an assertion in place of the type
    // error for unknown names. Writing bgr does work, as tested below.
    for (const char* key : {"xyzw", "rgba", "bgr"})
        EXPECT_THAT(ErrorOf(std::string("return Vec4(1).") + key), HasSubstr("Assert failed.")) << key;
    EXPECT_TRUE(True("Vec4(1, 2, 3, 4).rgb == Vec3(1, 2, 3) and Vec4(1, 2, 3, 4).xyz == Vec3(1, 2, 3)"));
    EXPECT_TRUE(True("(function() local v = Vec4(0); v.yx = Vec2(1, 2); return v == Vec4(2, 1, 0, 0) end)()"));
    EXPECT_TRUE(True("(function() local v = Vec4(0); v.bgr = Vec3(1, 2, 3); return v == Vec4(3, 2, 1, 0) end)()"));
    // The four-letter setters pick from the right side in the order of their letters: x takes its
    // z (3), y its x (1), z its y (2). The three-letter zxy below works the other way, sending the
    // first value to z.
    EXPECT_TRUE(True("(function() local v = Vec4(0); v.zxyw = Vec4(1, 2, 3, 4); return v == Vec4(3, 1, 2, 4) end)()"));
    EXPECT_TRUE(True("(function() local v = Vec4(0); v.wzxy = Vec4(1, 2, 3, 4); return v == Vec4(4, 3, 1, 2) end)()"));
    EXPECT_TRUE(True("(function() local v = Vec4(0); v.zxy = Vec3(1, 2, 3); return v == Vec4(2, 3, 1, 0) end)()"));
    EXPECT_TRUE(True("Vec4(0, 0, 0, 0):Distance(Vec4(0, 0, 0, 2)) == 2 and Vec4(1, 2, 3, 4) - 1 == Vec4(0, 1, 2, 3)"));
    EXPECT_THAT(ErrorOf("return 1 - Vec4(1)"), HasSubstr(noMatch));
    EXPECT_TRUE(True("Vec4(1, 2, 3, 4) < Vec4(1, 3, 0, 0) and Vec4(1, 2, 3, 4):debug().w == 4"));

    EXPECT_TRUE(True("dVec4(1, 2, 3, 4) - dVec4(1, 1, 1, 1) == dVec4(0, 1, 2, 3) and dVec4(8, 8, 8, 8) / 2 == dVec4(4, 4, 4, 4)"));
    EXPECT_TRUE(True("(dVec4(1, 1, 1, 1) * 0.1).x == 0.1"));
    EXPECT_EQ(Text("tostring(dVec4(1, 2, 3, 4))"), "1, 2, 3, 4");
    EXPECT_THAT(ErrorOf("return dVec4(1, 2)"), HasSubstr(noMatch));
    EXPECT_EQ(Eval<double>("dVec4(1, 2, 3, 4) % dVec4(1, 1, 1, 1)"), 10);

    EXPECT_TRUE(True("(function() local r = iVec4(1.5, 2.5, -1.5, 0); return r.x == 2 and r.y == 3 and r.z == -2 end)()"));
    // width and height are other names for z and w, as a rectangle of position and size would use
    // them.
    EXPECT_TRUE(True("(function() local r = iVec4(1, 2, 3, 4); r.width = 5; return r.z == 5 and r.height == 4 end)()"));
    EXPECT_THAT(ErrorOf("return iVec4(1, 2, 3)"), HasSubstr(noMatch));
    EXPECT_THAT(Text("tostring(iVec4(1, 2, 3, 4))"), StartsWith("iVec4: 0x"));
    EXPECT_TRUE(True("iVec4(1, 2, 3, 4) + iVec4(10, 20, 30, 40) == iVec4(11, 22, 33, 44) and -iVec4(1, 0, 0, 0) == iVec4(-1, 0, 0, 0)"));
    EXPECT_TRUE(True("iVec4(1, 2, 3, 4) < iVec4(1, 2, 4, 0)"));
}

TEST_F(MathLua, MatrixRowsAndIndex)
{
    // The matrix is global and the checks below change it step by step, so their order matters:
    // later lines read what earlier ones wrote.
    lua->script("m = Mat4()");
    EXPECT_TRUE(True("m[3] == Vec4(0, 0, 0, 1)"));
    // A number assigned to index 3 leaves row t as it was, while the same through index 0 fills
    // the whole of row i.
    EXPECT_TRUE(True("(function() m[3] = 5; return m.t == Vec4(0, 0, 0, 1) end)()"));
    EXPECT_TRUE(True("(function() m[0] = 2; return m.i == Vec4(2, 2, 2, 2) end)()"));
    // An index out of range reads as a row of zeros here; the vectors raise an error for it.
    EXPECT_TRUE(True("m[4] == Vec4(0, 0, 0, 0) and m[-1] == Vec4(0, 0, 0, 0)"));
    EXPECT_THAT(Text("tostring(m)"), StartsWith("Mat4: 0x"));
    EXPECT_THAT(ErrorOf("return Mat4(1, 2)"), HasSubstr(noMatch));
    EXPECT_THAT(ErrorOf("return m.foo"), HasSubstr("stack index 2"));
    // Through an index a row accepts a number but no Vec4. Whole rows are assigned by name, as
    // with m.j below.
    EXPECT_THAT(ErrorOf("m[1] = Vec4(1)"), HasSubstr("stack index 3"));
    // The named row is a reference into the matrix, so writing r.x changes m.
    EXPECT_TRUE(True("(function() local r = m.t; r.x = 5; return m.t.x == 5 end)()"));
    // The indexed row is a copy: the 7 is lost and m.t.x still holds the 5 from the check before.
    EXPECT_TRUE(True("(function() local r = m[3]; r.x = 7; return m.t.x == 5 end)()"));
    EXPECT_TRUE(True("(function() m.j = Vec4(0, 3, 0, 0); return m.j.y == 3 end)()"));
    EXPECT_TRUE(True("Mat4(2):Determinant() == 8 and Mat4(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0), Vec4(4, 5, 6, 1)).t.y == 5"));
    // a * b applies b first, as in engine code.
    EXPECT_TRUE(True(R"((function()
        local a = Mat4(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0), Vec4(1, 0, 0, 1))
        local b = Mat4(2)
        b.t = Vec4(0, 0, 0, 1)
        return (a * b).t == Vec4(1, 0, 0, 1) and (b * a).t == Vec4(2, 0, 0, 1)
    end)())"));
    EXPECT_TRUE(True("Mat4() == Mat4() and Mat4() < Mat4(2)"));

    EXPECT_TRUE(True("Mat3()[2] == Vec3(0, 0, 1) and Mat3()[3] == Vec3(0, 0, 0)"));
    EXPECT_EQ(Text("tostring(Mat3())"), "1, 0, 0, 0, 1, 0, 0, 0, 1");
    EXPECT_TRUE(True("Mat3(Vec3(1), Vec3(2), Vec3(3)).k == Vec3(3)"));

    EXPECT_EQ(Text("tostring(dMat4())"), "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1");
    EXPECT_TRUE(True("dMat4():debug()[3] == dVec4(0, 0, 0, 1)"));
    EXPECT_THAT(ErrorOf("return dMat4(1)"), HasSubstr(noMatch));
    // Named rows are references in the double matrix too, and 0.1 survives unrounded.
    EXPECT_TRUE(True("(function() local d = dMat4(); d.t.x = 0.1; return d.t.x == 0.1 end)()"));
}

TEST_F(MathLua, RowsAndCornersKeepTheirOwnerAlive)
{
    // The matrices and the box are temporaries that only the row or corner taken from them can
    // keep alive. Two collections would free them otherwise, and 2000 new matrices are likely to
    // reuse that memory, so the writes at the end would land in a foreign object.
    lua->script(R"(
        row = Mat4().t
        corner = Aabb(0, 0, 0, 1, 1, 1).max
        drow = dMat4().k
        collectgarbage(); collectgarbage()
        local garbage = {}
        for n = 1, 2000 do garbage[n] = Mat4(n) end
        garbage = nil
        collectgarbage()
        row.x = 5
        corner.y = 6
    )");
    // Besides the written values, the untouched neighbours must still hold what their owners were
    // made with.
    EXPECT_TRUE(True("row.x == 5 and row.w == 1 and corner.y == 6 and corner.x == 1 and drow.z == 1"));
}

TEST_F(MathLua, Quaternions)
{
    EXPECT_TRUE(True("Quat.new() == Quat.new() and Quat.new().w == 1"));
    EXPECT_THAT(Text("tostring(Quat.new())"), StartsWith("Quat: 0x"));
    EXPECT_THAT(Text("tostring(dQuat.new())"), StartsWith("dQuat: 0x"));
    // Halfway between no turn and a half turn about y is a quarter turn, whose w is cos 45
    // degrees, about 0.707.
    EXPECT_TRUE(True("(function() local a, b = Quat.new(), Quat.new(); b.y = 1; b.w = 0; return a:Slerp(b, 0.5):Normalize().w > 0.7 end)()"));
    EXPECT_TRUE(True("(function() local q = dQuat.new(); q.w = 4; return q:Normalize().w == 1 end)()"));
}

TEST_F(MathLua, BoxesAndPlanes)
{
    // Setting a corner does not refresh the derived values: size.x stays 1 until Update makes it 1
    // - (-1) = 2. Scripts that move a corner must call it.
    EXPECT_TRUE(True("(function() local b = Aabb(0, 0, 0, 1, 1, 1); b.min = Vec3(-1); return b.size.x == 1 end)()"));
    EXPECT_TRUE(True("(function() local b = Aabb(0, 0, 0, 1, 1, 1); b.min = Vec3(-1); b:Update(); return b.size.x == 2 end)()"));
    // The corner is a reference, so writing one component reaches the box itself.
    EXPECT_TRUE(True("(function() local b = Aabb(0, 0, 0, 1, 1, 1); b.min.x = 5; return b.min.x == 5 end)()"));
    EXPECT_TRUE(True("AABBClass.new().radius == 0 and Aabb().max == Vec3(0, 0, 0)"));
    EXPECT_TRUE(True("Aabb(Vec3(1), Vec3(0)).min == Vec3(1)"));
    EXPECT_THAT(Text("tostring(Aabb())"), StartsWith("Aabb: 0x"));
    EXPECT_TRUE(True("Aabb(0, 0, 0, 1, 1, 1) ~= Aabb(0, 0, 0, 1, 1, 1)")) << "boxes compare by identity";
    // Asked both ways round, because an order that held in both directions would break table.sort.
    EXPECT_TRUE(True("Aabb(0, 0, 0, 1, 2, 1) < Aabb(0, 0, 0, 2, 1, 1) and not (Aabb(0, 0, 0, 2, 1, 1) < Aabb(0, 0, 0, 1, 2, 1))"));
    EXPECT_THAT(ErrorOf("return Aabb(1, 2)"), HasSubstr(noMatch));

    EXPECT_TRUE(True("dAabb(0.1, 0, 0, 1, 1, 1).min.x == 0.1")) << "numbers keep double precision";
    EXPECT_TRUE(True("dAabb(dVec3(0.1, 0, 0), dVec3(1)).min.x == 0.1 and dAabbClass.new().radius == 0"));
    EXPECT_TRUE(True("dAabb(0, 0, 0, 2, 2, 2):debug().center.x == 1"));

    EXPECT_THAT(ErrorOf("return Plane()"), HasSubstr(noMatch));
    EXPECT_TRUE(True("PlaneClass.new().d == 0 and Plane(0, 1, 0, -5) == Plane(0, 1, 0, -5)"));
    // Made from a point and a normal, which is not brought to length 1: at y = 6 the plane gives 2
    // * 6 - 10 = 2, twice the true distance.
    EXPECT_TRUE(True("Plane(Vec3(0, 5, 0), Vec3(0, 2, 0)):DistanceToPoint(Vec3(0, 6, 0)) == 2"));
    EXPECT_TRUE(True("Plane(0, 1, 0, -5):DistanceToPoint(0, 6, 0) == 1 and Plane(0, 1, 0, -5):Inverse().d == 5"));
    // Normalize changes the plane in place and divides d along with the normal, -10 / 2 = -5, so
    // the plane stays where it was.
    EXPECT_TRUE(True("(function() local p = Plane(0, 2, 0, -10); p:Normalize(); return p.y == 1 and p.d == -5 end)()"));
    EXPECT_TRUE(True("Plane(1, 2, 3, 4):debug().d == 4"));
}

TEST_F(MathLua, ScalarFunctions)
{
    EXPECT_EQ(Eval<int64_t>("Ceil(1.2)"), 2);
    EXPECT_EQ(Eval<int64_t>("Floor(-1.2)"), -2);
    EXPECT_EQ(Eval<double>("Clamp(5, 0, 3)"), 3);
    EXPECT_EQ(Eval<int64_t>("Round(2.5)"), 3);
    EXPECT_NEAR(Eval<double>("ATan(1)"), 45, 1e-6);
    EXPECT_NEAR(Eval<double>("ATan(1, 0)"), 90, 1e-6);
    // The difference takes the short way round: 340 degrees forward is the same as 20 back.
    EXPECT_NEAR(Eval<double>("DeltaAngle(10, 350)"), -20, 1e-4);
    // Mixing also goes the short way, 20 degrees up from 350, and the result is not wrapped:
    // halfway is 360, not 0.
    EXPECT_EQ(Eval<double>("MixAngle(350, 10, 0.5)"), 360);
    EXPECT_NEAR(Eval<double>("MoveAngle(0, 90, 10)"), 80, 1e-4);
    // Rounds up to the next power of two.
    EXPECT_EQ(Eval<int64_t>("Pow2(12)"), 16);
    // Zero counts as positive, even with a minus sign, so the result can be used as a factor
    // without wiping out a value.
    EXPECT_EQ(Eval<double>("Sign(-0.0)"), 1);
    // Without an argument Random must give 0 or 1; with 6 it must give a whole number from 0 to 6,
    // both ends included.
    EXPECT_TRUE(True(R"((function()
        Seed(1)
        for n = 1, 200 do
            local a, b = Random(), Random(6)
            if (a ~= 0 and a ~= 1) or b < 0 or b > 6 or b ~= math.floor(b) then return false end
        end
        return true
    end)())"));
}

TEST_F(MathLua, TransformFunctions)
{
    EXPECT_TRUE(True("TransformPoint(Vec3(1, 2, 3), nil, nil) == Vec3(1, 2, 3)"));
    // Going from the moved space to the unmoved one adds the offset to a point, 1 + 5 = 6, but not
    // to a direction. A normal of length zero stays zero and is not divided by its length.
    EXPECT_TRUE(True(R"((function()
        local moved = Mat4()
        moved.t = Vec4(5, 0, 0, 1)
        return TransformPoint(Vec3(1, 0, 0), moved, Mat4()) == Vec3(6, 0, 0)
           and TransformPoint(1, 0, 0, moved, Mat4()) == Vec3(6, 0, 0)
           and TransformVector(Vec3(1, 0, 0), moved, Mat4()) == Vec3(1, 0, 0)
           and TransformNormal(Vec3(0, 0, 0), nil, nil) == Vec3(0, 0, 0)
    end)())"));
    EXPECT_THAT(ErrorOf("return TransformPoint(Vec3(1), Vec3(1), nil)"), HasSubstr(noMatch));
    EXPECT_TRUE(True("TransformAabb(Aabb(0, 0, 0, 1, 1, 1), nil, nil).max == Vec3(1)"));
    // The box grows to its bounding sphere: half the diagonal is sqrt(3), about 1.73, where the
    // tight answer would be 1. Without matrices, as above, the box comes back unchanged.
    EXPECT_TRUE(True("TransformAabb(Aabb(-1, -1, -1, 1, 1, 1), Mat4(), Mat4()).max.x > 1.7"))
        << "three arguments are approximate";
    EXPECT_TRUE(True("TransformPlane(Plane(0, 1, 0, -5), Mat4(), Mat4()).d == -5"));
    EXPECT_TRUE(True("TransformRotation(Quat.new(), nil, nil).w == 1"));
}
