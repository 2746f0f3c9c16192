/*
 * Drives the scene through Lua scripts and checks the outcome from both sides: values are read
 * back out of the Lua state, and the C++ side looks at the world and the components directly. Each
 * test has its own Lua state, in which globals made by one script call are still there for the
 * next, so the order of the calls matters. The update tests follow one cycle: a function is
 * attached, runs as the world updates, drops out when it returns false or is removed, and is
 * called again once assigned anew.
 */
#include "SceneLuaSupport.h"

#include "scene/LuaComponent.h"
#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"

#include <gmock/gmock.h>

#include <optional>

using namespace Vornek;
using namespace Vornek::Testing;

TEST_F(SceneLuaTest, ScriptsBuildMoveAndCopyAHierarchy)
{
    lua->script(R"(
        root = CreatePivot(world)
        root.name = "root"
        arm = CreatePivot(world)
        arm:SetParent(root)
        arm:SetPosition(1, 0, 0)
        hand = Pivot.new(world)
        hand:SetParent(arm)
        hand:SetPosition(0, 2, 0)
        root:SetPosition(10, 0, 0)
        root:Turn(0, 90, 0)
        copy = root:Copy()
    )");
    EXPECT_EQ(Eval<int>("return #root.kids"), 1);
    EXPECT_EQ(Eval<std::string>("return copy.name"), "root");
    // The copied hierarchy must be linked within itself: the copied hand's parent is the copied
    // arm, not the arm it was copied from.
    EXPECT_TRUE(Eval<bool>("return copy.kids[1] ~= arm and copy.kids[1].kids[1]:GetParent() == copy.kids[1]"));
    // Root stands at (10, 0, 0), turned 90 degrees about y, which carries the arm's offset (1, 0,
    // 0) to (0, 0, -1). The hand's offset (0, 2, 0) lies along the turning axis and keeps its
    // direction, so the sum is (10, 2, -1).
    const Vec3 hand = Eval<Vec3>("return hand:GetPosition(true)");
    EXPECT_TRUE(Near(hand, Vec3(10, 2, -1), 1e-4f));
    EXPECT_TRUE(Near(Eval<Vec3>("return copy.kids[1].kids[1]:GetPosition(true)"), hand, 1e-4f));
    // Six pivots exist by now, three and their copies, but an area query answers with top-level
    // entities only: root and copy.
    EXPECT_EQ(Eval<int>("return #world:GetEntitiesInArea(Vec3(-100, -100, -100), Vec3(100, 100, 100))"), 2);
    // The hand is a descendant of root, so this link would close a loop; it has to raise an error.
    EXPECT_NE(ErrorOf("root:SetParent(hand)"), "");
    EXPECT_EQ(Eval<int>("return BOUNDS_RECURSIVE"), 4);
}

TEST_F(SceneLuaTest, PivotsCarryScriptFields)
{
    EXPECT_EQ(Eval<int>("local p = CreatePivot(world) p.health = 5 return p.health"), 5);
    // Reading a field that was never set gives nil, as with a plain Lua table, and raises no
    // error.
    EXPECT_TRUE(Eval<bool>("local p = CreatePivot(world) return p.unknown == nil"));
    EXPECT_TRUE(Eval<bool>("local p = CreatePivot() return p:GetWorld() == nil"));
}

TEST_F(SceneLuaTest, LuaComponentsRunTheirHooks)
{
    lua->script(R"(
        log = {}
        entity = CreatePivot(world)
        mover = entity:AddComponent({
            name = "mover", speed = 2,
            Start = function(self) log[#log + 1] = "start" end,
            Update = function(self)
                self.entity:Translate(self.speed, 0, 0)
                if self.entity:GetPosition().x >= 4 then return false end
            end,
        })
    )");
    // Start has already run inside AddComponent, before the first world update.
    EXPECT_EQ(Eval<std::string>("return log[1]"), "start");
    EXPECT_EQ(Eval<std::string>("return mover.name"), "mover");
    // With speed 2 the first frame reaches x = 2 and the second x = 4, where Update returns false.
    // The other three frames must not call it; otherwise x would end at 10.
    for (int frame = 0; frame < 5; ++frame)
        world->UpdateComponents();
    EXPECT_EQ(Eval<float>("return entity:GetPosition().x"), 4.0f);
    // Its only component has declined, so the entity has left the world's update list as well.
    EXPECT_TRUE(world->updateentities.empty());
    // Assigning a new Update function re-arms the hook and brings the entity back.
    lua->script("mover.Update = function(self) self.entity:Translate(0, 1, 0) end");
    world->UpdateComponents();
    EXPECT_EQ(Eval<float>("return entity:GetPosition().y"), 1.0f);
    // This Update returns nothing, which does not decline, so the entity stays listed.
    EXPECT_EQ(world->updateentities.size(), 1u);
}

TEST_F(SceneLuaTest, CopiedLuaComponentsAreFieldsOfTheCopyAndStartOnce)
{
    lua->script(R"(
        starts = 0
        entity = CreatePivot(world)
        door = entity:AddComponent({ Start = function(self) starts = starts + 1 end, open = false })
    )");
    std::shared_ptr<LuaComponent> door = Eval<std::shared_ptr<LuaComponent>>("return door");
    // The copy's field name comes from the path: the file name without folder and extension, in
    // lower case and without the space, here slidingdoor. The path has to be set before the entity
    // is copied.
    door->path = u"Scripts/Components/Sliding Door.lua";
    lua->script("copy = entity:Copy()");
    // One start from AddComponent and one from the copy; a second start of either component would
    // make it 3.
    EXPECT_EQ(Eval<int>("return starts"), 2);
    EXPECT_TRUE(Eval<bool>("return copy.slidingdoor ~= nil and copy.slidingdoor ~= door"));
    // Comparing with false matters: a field lost in copying would be nil, which a plain "not"
    // would let through.
    EXPECT_TRUE(Eval<bool>("return copy.slidingdoor.entity == copy and copy.slidingdoor.open == false"));
    EXPECT_EQ(Eval<std::string>("return copy.slidingdoor.path"), "Scripts/Components/Sliding Door.lua");
}

TEST_F(SceneLuaTest, ConnectCallsTheTargetsFunctionWithTheArguments)
{
    // Connect takes functions, while FireOutputs takes the name of the source's field. The
    // function given as the source must be one of the component's own, so the anonymous one is
    // refused with false.
    lua->script(R"(
        got = {}
        entity = CreatePivot(world)
        switch = entity:AddComponent({ Opened = function(self) end })
        door = entity:AddComponent({ Open = function(self, a, b) got = { self, a, b } end })
        ok = switch:Connect(switch.Opened, door, door.Open, { 1, 2 })
        bad = switch:Connect(function() end, door, door.Open, {})
        switch:FireOutputs("Opened")
    )");
    EXPECT_TRUE(Eval<bool>("return ok"));
    EXPECT_FALSE(Eval<bool>("return bad"));
    // The target comes first, as self, followed by the entries of the argument table in order.
    EXPECT_TRUE(Eval<bool>("return got[1] == door and got[2] == 1 and got[3] == 2"));
}

TEST_F(SceneLuaTest, LoadConvertsPropertiesAndSaveAlwaysWritesThePath)
{
    // This Save hook writes a path of its own, so that the check at the end can tell which value
    // wins.
    lua->script("entity = CreatePivot(world) c = entity:AddComponent({ Save = function(self, p) p.path = 'mine' end })");
    auto component = Eval<std::shared_ptr<LuaComponent>>("return c");
    component->path = u"a.lua";
    orvantis::table properties(nlohmann::json::parse(
        R"({"pair": [1, 2], "quad": [1, 2, 3, 4], "one": [1], "five": [1, 2, 3, 4, 5], "mixed": [1, "a"],
            "seven": 7, "none": null, "flag": true, "text": "hi"})"));
    EXPECT_TRUE(component->Load(properties, nullptr, nullptr, 0));
    // Arrays of two and four numbers become vectors.
    EXPECT_TRUE(Eval<bool>("return c.pair == Vec2(1, 2) and c.quad == Vec4(1, 2, 3, 4)"));
    // Numbers arrive as floats even when the JSON holds an integer; comparing with 7 alone would
    // not show it, since 7 == 7.0 in Lua.
    EXPECT_TRUE(Eval<bool>("return math.type(c.seven) == 'float' and c.seven == 7"));
    EXPECT_TRUE(Eval<bool>("return c.none == nil and c.flag == true and c.text == 'hi'"));
    // An array of another length, or one that mixes types, is not turned into a plain Lua table
    // either; it reaches the script as userdata.
    EXPECT_TRUE(Eval<bool>("return type(c.one) == 'userdata' and type(c.five) == 'userdata' and type(c.mixed) == 'userdata'"));
    orvantis::table saved;
    EXPECT_TRUE(component->Save(saved, nullptr, nullptr, 0));
    // The component's path replaces the hook's 'mine', so it has to be written after the hook has
    // run.
    EXPECT_EQ(saved["path"].text, "a.lua");
}

TEST_F(SceneLuaTest, ScriptMadeComponentsAreSharedOwnedAndAnUpdateReturningFalseStops)
{
    lua->script(R"(
        calls = 0
        c = LuaComponentClass.new()
        entity = CreatePivot(world)
    )");
    // Neither component has been added to an entity; firing an output that nothing is connected to
    // must still raise no error.
    EXPECT_EQ(ErrorOf("c:FireOutputs('x')"), "");
    EXPECT_EQ(ErrorOf("ComponentClass.new():FireOutputs('x')"), "");
    lua->script(R"(
        counter = entity:AddComponent({ Update = function(self) calls = calls + 1 return false end })
    )");
    world->UpdateComponents();
    world->UpdateComponents();
    EXPECT_EQ(Eval<int>("return calls"), 1);
}

TEST_F(SceneLuaTest, LuaUpdateFunctionsRunEachFrameUntilRemoved)
{
    lua->script(R"(
        counted = CreatePivot(world)
        counted.frames = 0
        function counted:Update() self.frames = self.frames + 1 end
    )");
    world->Update(1000);
    world->Update(1000);
    EXPECT_EQ(Eval<int>("return counted.frames"), 2);
    lua->script("counted.Update = nil");
    world->Update(1000);
    EXPECT_EQ(Eval<int>("return counted.frames"), 2);
    // Clearing the field takes the entity off the list by the end of the next update.
    EXPECT_TRUE(world->luaupdateentities.empty());
    lua->script("function counted:Update() error('bad frame') end");
    // An error raised in a script's Update leaves world->Update as a C++ exception. The name is
    // qualified because the fixture's own ErrorOf, which takes Lua code, hides the one for C++
    // actions. Only part of the message is looked for, as Lua puts the place of the error before
    // it.
    EXPECT_NE(Vornek::Testing::ErrorOf([&] { world->Update(1000); }).find("bad frame"), std::string::npos);
}

// Scripts reach a component's Load and Save. An engine table passed in is the one written to; a Lua table is read
// as a copy; arguments left out are empty (flags 0); an argument of another kind is refused as any bound call
// refuses one.
TEST_F(SceneLuaTest, ComponentsLoadAndSaveFromScripts)
{
    auto pivot = CreatePivot(world);
    pivot->properties["seed"] = 1.0;
    lua->set("entity", pivot);
    // The Load hook builds a new table in seen on every call, so kept and keptplain go on holding
    // what their own calls received.
    lua->script(R"(
        c = entity:AddComponent({ speed = 1,
            Save = function(self, p) p.speed = self.speed end,
            Load = function(self, p, stream, scene, flags) seen = { p.speed, stream, scene, flags } end })
        props = entity.properties
        saved = c:Save(props)
        props.speed = 9
        loaded = c:Load(props, nil, nil, 4)
        kept = seen
        fromlua = c:Load({ speed = 7, name = "plain" })
        keptplain = seen
        plain = ComponentClass.new()
        plainloaded, plainsaved = plain:Load(props), plain:Save(props)
        bare = c:Load() and c:Save(nil, nil, nil, nil)
    )");
    EXPECT_TRUE(Eval<bool>("return saved"));
    EXPECT_EQ(Eval<std::string>("return props.path"), "");
    EXPECT_EQ(pivot->properties["path"].text, "") << "the entity's own table was written";
    EXPECT_TRUE(Eval<bool>("return loaded and fromlua"));
    EXPECT_EQ(Eval<double>("return c.speed"), 7.0) << "the plain table loaded last";
    EXPECT_EQ(Eval<double>("return kept[1]"), 9.0);
    EXPECT_EQ(Eval<int>("return kept[4]"), 4);
    EXPECT_EQ(Eval<double>("return keptplain[1]"), 7.0) << "a plain Lua table reaches the component's Load";
    EXPECT_TRUE(Eval<bool>("return plainloaded and plainsaved"));
    // With no arguments the hook still gets a table to read from, or p.speed would raise an error;
    // the field is simply nil.
    EXPECT_TRUE(Eval<bool>("return bare and seen[1] == nil and seen[2] == nil and seen[3] == nil and seen[4] == 0"));
    // An argument of the wrong type is refused as any bound call refuses one, and the component is not called.
    const std::string mismatch = "sol: no matching function call takes this number of arguments and the specified types";
    // Only the Load hook sets seen, so it stays nil unless one of the refused c:Load calls gets
    // through.
    lua->script("seen = nil");
    for (const char* call : {"c:Load(5)", "c:Load(props, 'not a stream')", "c:Load(props, nil, entity)",
                             "c:Load(props, nil, nil, 'not flags')", "c:Save(true)", "c:Save(props, entity)",
                             "plain:Load(props, nil, 3)", "plain:Save(props, nil, nil, {})"})
        EXPECT_NE(ErrorOf(call).find(mismatch), std::string::npos) << call;
    EXPECT_TRUE(Eval<bool>("return seen == nil"));
}

// An entity's own Update that returns false declines, as a component's hook does: it is not called again until a
// function is assigned to the field once more.
TEST_F(SceneLuaTest, AnEntitysUpdateReturningFalseStopsUntilAssignedAgain)
{
    lua->script(R"(
        counted = CreatePivot(world)
        counted.frames = 0
        function counted:Update() self.frames = self.frames + 1 return self.frames < 2 end
    )");
    // The first frame returns 1 < 2, true, and the second 2 < 2, false; frames three and four no
    // longer call it, so the count stays at 2.
    for (int frame = 0; frame < 4; ++frame)
        world->Update(1000);
    EXPECT_EQ(Eval<int>("return counted.frames"), 2);
    EXPECT_TRUE(world->luaupdateentities.empty());
    lua->script("counted.frames = 0 counted.Update = function(self) self.frames = self.frames + 1 return nil end");
    for (int frame = 0; frame < 3; ++frame)
        world->Update(1000);
    EXPECT_EQ(Eval<int>("return counted.frames"), 3) << "only false declines";
}
