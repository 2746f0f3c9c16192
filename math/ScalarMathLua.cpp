/*
 * Makes the scalar helpers callable from scripts as globals on one Lua state. Lambdas with
 * spelled-out parameter types pick the overload, since a bare name such as Mix or Max stands for
 * several functions. Those types also set the precision a script's number arrives in: double for
 * names such as Mix, float for names such as DeltaAngle.
 */
#include "math/ScalarMath.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void BindScalarMath(sol::state* lua)
    {
        lua->set_function("Abs", [](double x) { return Abs(x); });
        lua->set_function("Tan", [](double a) { return Tan(a); });
        lua->set_function("Sin", [](double a) { return Sin(a); });
        lua->set_function("Cos", [](double a) { return Cos(a); });
        // With y and x apart the quadrant is known: ATan(1, -1) is 135 degrees, while ATan(-1) is
        // -45.
        lua->set_function("ATan", sol::overload([](double x) { return ATan(x); },
                                                [](double y, double x) { return ATan(y, x); }));
        lua->set_function("ASin", [](double x) { return ASin(x); });
        lua->set_function("ACos", [](double x) { return ACos(x); });
        lua->set_function("Radians", [](double d) { return Radians(d); });
        lua->set_function("Degrees", [](double r) { return Degrees(r); });
        lua->set_function("Mix", [](double a, double b, double t) { return Mix(a, b, t); });
        lua->set_function("MoveTowards", [](double a, double b, double step) { return MoveTowards(a, b, step); });
        lua->set_function("DeltaAngle", [](float a, float b) { return DeltaAngle(a, b); });
        lua->set_function("MoveAngle", [](float a, float b, float step) { return MoveAngle(a, b, step); });
        lua->set_function("MixAngle", [](double a, double b, double t) { return MixAngle(a, b, t); });
        lua->set_function("Mod", [](double a, double b) { return Mod(a, b); });
        lua->set_function("Min", [](double a, double b) { return Min(a, b); });
        lua->set_function("Max", [](double a, double b) { return Max(a, b); });
        lua->set_function("Pow2", [](int32_t x) { return Pow2(x); });
        // The argument is narrowed to float first, so a tiny negative such as -1e-50 becomes -0
        // and gives 1.
        lua->set_function("Sign", [](float x) { return Sign(x); });
        // With no argument the bound is 1, so the result is 0 or 1, not a fraction between them.
        // With two, steps count from min: Random(0.5, 2) gives 0.5 or 1.5.
        lua->set_function("Random", sol::overload([](float min, float max) { return Random(min, max); },
                                                  [](float max) { return Random(max); },
                                                  [] { return Random(1.0f); }));
        lua->set_function("Seed", [](int32_t seed) { Seed(seed); });
        lua->set_function("Round", [](double x) { return Round(x); });
        lua->set_function("Ceil", [](double x) { return Ceil(x); });
        lua->set_function("Floor", [](double x) { return Floor(x); });
        lua->set_function("Clamp", [](double x, double lo, double hi) { return Clamp(x, lo, hi); });
    }
}
