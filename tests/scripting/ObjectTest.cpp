/*
 * Checks how Object keeps named Lua values: lookup, counting, listing through debug, release of
 * replaced values, copying and shared ownership. Tests that store values declare the Lua state
 * before the objects, so the objects and the references they hold are destroyed while the state
 * still exists. A small subclass shows that names given as WString also pass through the
 * overridable accessors.
 */
#include "core/Object.h"
#include "core/WString.h"

#include "scripting/sol/sol.h"

#include <gtest/gtest.h>

using Vornek::Object;

namespace
{
    // The code must be an expression, since "return " is put in front of it: "12" runs as "return
    // 12".
    sol::object Eval(sol::state& lua, const std::string& code)
    {
        return lua.script("return " + code).get<sol::object>();
    }
}

TEST(Object, FieldsReadBackAndUnknownNamesAreNil)
{
    sol::state lua;
    lua.open_libraries();
    auto object = std::make_shared<Object>();
    EXPECT_FALSE(object->GetField("missing").valid());
    EXPECT_EQ(object->CountFields(), 0u);

    object->SetField("speed", Eval(lua, "12"));
    EXPECT_EQ(object->GetField("speed").as<int>(), 12);
    EXPECT_FALSE(object->GetField("Speed").valid()) << "names are case-sensitive";
    EXPECT_EQ(object->CountFields(), 1u);
}

TEST(Object, SettingNilKeepsTheEntry)
{
    sol::state lua;
    lua.open_libraries();
    Object object;
    object.SetField("a", Eval(lua, "1"));
    // A default-made sol::object acts as nil: the name is still counted, but reading it gives an
    // invalid object and debug leaves it out.
    object.SetField("a", sol::object());
    EXPECT_EQ(object.CountFields(), 1u);
    EXPECT_FALSE(object.GetField("a").valid());
    sol::table listed = object.debug(sol::this_state{lua});
    EXPECT_TRUE(listed.empty());
}

TEST(Object, DebugListsFieldsButNotFunctionsOrUnderscoreNames)
{
    sol::state lua;
    lua.open_libraries();
    Object object;
    object.SetField("visible", Eval(lua, "'yes'"));
    object.SetField("_hidden", Eval(lua, "2"));
    object.SetField("", Eval(lua, "3"));
    object.SetField("callback", Eval(lua, "function() end"));
    EXPECT_EQ(object.GetField("_hidden").as<int>(), 2);
    EXPECT_EQ(object.GetField("callback").get_type(), sol::type::function);
    EXPECT_EQ(object.CountFields(), 4u);

    // Names with a leading underscore and functions are left out, although GetField returns them
    // and CountFields counts them, so two of the four fields remain.
    sol::table listed = object.debug(sol::this_state{lua});
    int count = 0;
    for (const auto& entry : listed)
    {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(listed.get<std::string>("visible"), "yes");
    EXPECT_EQ(listed.get<int>(""), 3);
}

TEST(Object, ReplacingAFieldReleasesTheOldValue)
{
    sol::state lua;
    lua.open_libraries();
    Object object;
    // The table in weak does not keep its value alive. Once held is cleared, the field is the only
    // strong holder, and weak[1] shows whether it does its work.
    lua.script("weak = setmetatable({}, { __mode = 'v' }) weak[1] = {} held = weak[1]");
    object.SetField("t", lua.get("held"));
    lua.script("held = nil collectgarbage()");
    EXPECT_TRUE(lua.script("return weak[1] ~= nil").get<bool>()) << "the field keeps its value alive";
    object.SetField("t", Eval(lua, "0"));
    lua.script("collectgarbage()");
    EXPECT_TRUE(lua.script("return weak[1] == nil").get<bool>()) << "the replaced value is released";
}

TEST(Object, CopiesNeverShareFieldsOrSelfReference)
{
    sol::state lua;
    lua.open_libraries();
    auto original = std::make_shared<Object>();
    original->SetField("x", Eval(lua, "1"));

    // The source is owned by a shared_ptr, yet the copy starts without fields and without an
    // owner.
    Object copy(*original);
    EXPECT_EQ(copy.CountFields(), 0u);
    EXPECT_THROW(copy.SharedFromThis(), std::bad_weak_ptr);

    Object assigned;
    assigned.SetField("y", Eval(lua, "2"));
    // Assignment leaves the target's own fields alone: y stays and x does not arrive.
    assigned = *original;
    EXPECT_EQ(assigned.CountFields(), 1u);
    EXPECT_EQ(assigned.GetField("y").as<int>(), 2);
    EXPECT_FALSE(assigned.GetField("x").valid());

    // A move acts like a copy here and takes nothing from its source, which is why original may
    // still be read below.
    Object moved(std::move(*original));
    EXPECT_EQ(moved.CountFields(), 0u);
    EXPECT_EQ(original->GetField("x").as<int>(), 1);
}

TEST(Object, SharedFromThisNeedsAnOwner)
{
    Object onStack;
    EXPECT_THROW(onStack.SharedFromThis(), std::bad_weak_ptr);
    try
    {
        onStack.SharedFromThis();
    }
    catch (const std::bad_weak_ptr& failure)
    {
        EXPECT_STREQ(failure.what(), "bad_weak_ptr");
    }
    auto owned = std::make_shared<Object>();
    EXPECT_EQ(owned->SharedFromThis(), owned);
}

namespace
{
    // Adds "my_" on both writing and reading, so a stored name reveals whether a call came through
    // the overrides. The using declarations keep Object's other overloads visible, which the
    // overrides would otherwise hide.
    class Renaming : public Object
    {
    public:
        using Object::GetField;
        using Object::SetField;
        void SetField(std::string name, sol::object value) override { Object::SetField("my_" + name, value); }
        sol::object GetField(std::string name) override { return Object::GetField("my_" + name); }
    };
}

TEST(Object, WideNamesGoThroughTheOverridableSlots)
{
    sol::state lua;
    lua.open_libraries();
    Renaming object;
    object.SetField(Vornek::WString(u"größe"), Eval(lua, "4"));
    // The qualified call avoids the override and sees the stored name itself: the prefix was added
    // exactly once. The next line would find nothing if reading by WString bypassed the override.
    EXPECT_EQ(object.Object::GetField(std::string("my_größe")).as<int>(), 4);
    EXPECT_EQ(object.GetField(Vornek::WString(u"größe")).as<int>(), 4);
}
