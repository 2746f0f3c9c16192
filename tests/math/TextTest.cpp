/*
 * Pins the text form of the math types and the error raised by a bad Vec3 index. Each value goes
 * through ToString and is compared as UTF-8, so a change of separator, precision or component
 * order shows up here.
 */
#include "core/WString.h"
#include "math/Aabb.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/dAabb.h"
#include "math/dMat4.h"
#include "math/dPlane.h"
#include "math/dQuat.h"
#include "math/iVec2.h"
#include "math/iVec3.h"
#include "math/iVec4.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Vornek;

namespace
{
    // Gives both sides of the comparison the same type, std::string.
    std::string Utf8(const WString& text) { return text.ToUtf8String(); }
}

TEST(MathText, ComponentsJoinedWithoutPrefixOrBrackets)
{
    struct Case { WString text; std::string expected; };
    // Numbers keep six significant digits and switch to an exponent when large or tiny: 1234567
    // becomes 1.23457e+06, while 100000 stays as it is. Boxes put a semicolon between min and max.
    const Case cases[] = {
        {Vec3(1, 0.5f, -2).ToString(), "1, 0.5, -2"},
        {Vec3(0.1f, 100000, 1234567).ToString(), "0.1, 100000, 1.23457e+06"},
        {Vec2(3, 4).ToString(), "3, 4"},
        {dVec2(0.25, 1e-7).ToString(), "0.25, 1e-07"},
        {iVec2(-1, 7).ToString(), "-1, 7"},
        {iVec3(1, -2, 30).ToString(), "1, -2, 30"},
        {iVec4(1, 2, 3, 4).ToString(), "1, 2, 3, 4"},
        {Vec4(1, 2, 3, 4).ToString(), "1, 2, 3, 4"},
        {dVec4(1, 2, 3, 4).ToString(), "1, 2, 3, 4"},
        {dVec3(1.0 / 3, 2, 3).ToString(), "0.333333, 2, 3"},
        {Quat().ToString(), "0, 0, 0, 1"},
        {dQuat().ToString(), "0, 0, 0, 1"},
        {Plane(0, 1, 0, -5).ToString(), "0, 1, 0, -5"},
        {dPlane(0, 1, 0, -5).ToString(), "0, 1, 0, -5"},
        {Mat3().ToString(), "1, 0, 0, 0, 1, 0, 0, 0, 1"},
        {Mat4().ToString(), "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1"},
        {dMat4().ToString(), "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1"},
        {Aabb(0, 0, 0, 1, 2, 3).ToString(), "0, 0, 0; 1, 2, 3"},
        {dAabb(0, 0, 0, 1, 2, 3).ToString(), "0, 0, 0; 1, 2, 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(c.text), c.expected);
}

TEST(MathText, IndexOutsideTheComponentsRaisesTheRuntimeError)
{
    Vec3 v;
    try
    {
        v[3] = 1;
        // Reached only if the index did not throw; FAIL returns from the test at once.
        FAIL() << "no error raised";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Index out of range.");
    }
}
