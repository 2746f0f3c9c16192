#include "core/Object.h"
#include "scripting/sol/usertype.h"

#include "LuaTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct Point
    {
        Point() = default;
        Point(float x, float y) : x(x), y(y) {}
        float x = 0;
        float y = 0;
        float Length() const { return std::sqrt(x * x + y * y); }
        bool operator==(const Point& other) const { return x == other.x && y == other.y; }
    };

    class Thing : public Vornek::Object
    {
    public:
        int value = 3;
        int Twice() const { return value * 2; }
        virtual std::string Kind() const { return "thing"; }
    };

    class Special : public Thing
    {
    public:
        std::string Kind() const override { return "special"; }
    };

}

TEST(SolUsertype, SmokeTest)
{
    sol::state lua;
    lua.open_libraries();
    lua.new_usertype<Point>("Point", "x", &Point::x, "y", &Point::y, "Length", &Point::Length);
    lua.set_function("MakePoint", sol::overload([](float x, float y) { return Point(x, y); }, []() { return Point(); }));
    lua.new_usertype<Vornek::Object>("Object", "debug", &Vornek::Object::debug);
    lua.new_usertype<Thing>("ThingClass", sol::base_classes, sol::bases<Vornek::Object>(), "value", &Thing::value,
                            "Twice", &Thing::Twice, "Kind", &Thing::Kind);
    lua.new_usertype<Special>("SpecialClass", sol::base_classes, sol::bases<Thing, Vornek::Object>());
    lua.set_function("MakeSpecial", []() -> std::shared_ptr<Vornek::Object> { return std::make_shared<Special>(); });
    EXPECT_EQ(LuaTest::Failure(lua, "p = MakePoint(3, 4) assert(p:Length() == 5) p.x = 6 assert(p.x == 6)"), "");
    EXPECT_EQ(LuaTest::Failure(lua, "q = Point.new() assert(q.x == 0)"), "");
    EXPECT_EQ(LuaTest::Failure(lua, "s = MakeSpecial() assert(s:Kind() == 'special') assert(s:Twice() == 6) s.value = 5 assert(s:Twice() == 10)"), "");
    EXPECT_EQ(LuaTest::Failure(lua, "MakePoint('a')").rfind("sol: runtime error: sol: no matching function call takes this number of "
                                              "arguments and the specified types\nstack traceback:\n\t[C]: in function 'MakePoint'",
                                              0),
              0u);
}
