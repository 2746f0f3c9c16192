/*
 * Checks the Lua bindings for scene entities, worlds, components and meshes, and then the C++ side
 * of attaching entities to bones and agents. Most script tests hand small tables of Lua snippets
 * to two helpers: one expects each snippet to return true, the other expects an error text. The
 * snippets of a test share one Lua state and one scene built in the fixture's SetUp, so globals
 * and changes made by an earlier snippet are seen by later ones and their order matters. The tests
 * built on the plain scene fixture call the engine directly and compare attachments, offsets,
 * component counts and Lua stack height.
 */
#include "MeshTestSupport.h"
#include "SceneLuaSupport.h"

#include "core/FileOperations.h"
#include "physics/navigation/NavAgent.h"
#include "scene/Bone.h"
#include "scene/LuaComponent.h"
#include "scene/Model.h"
#include "scene/Skeleton.h"
#include "scripting/LuaCalls.h"
#include "scripting/LuaState.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Lua globals world, root, e, other and q are the shared state of these tests. A test may
    // reassign them, as one does with root, since gtest builds a new fixture object and runs SetUp
    // again for the next test.
    class EntityLuaTest : public SceneLuaTest
    {
    protected:
        // The base SetUp has to finish first because lua is used straight after it; the ASSERT
        // wrapper leaves this function if the base setup failed fatally.
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(SceneLuaTest::SetUp());
            // Gives scripts a quaternion for 90 degrees about y, which the SetRotation snippets
            // pass both with and without a flag.
            lua->set("q", Quat(Vec3(0, 90, 0)));
            // The parent is moved and turned so that local and global values of e differ. With an
            // untransformed root, a binding that picked the wrong default space would still pass.
            // The false given to SetParent is followed by SetPosition, so e ends at local (1, 2,
            // 3).
            lua->script(R"(
                root = CreatePivot(world)
                root:SetPosition(5, 0, 0)
                root:Turn(0, 90, 0)
                e = CreatePivot(world)
                e:SetParent(root, false)
                e:SetPosition(1, 2, 3)
                other = CreatePivot(world)
                other:SetPosition(0, 0, 10)
            )");
        }

        struct Case
        {
            // Printed when the case fails, to tell the snippets of one table apart.
            const char* what;
            const char* script;  // returns true when the behaviour holds
        };

        // Runs the snippets in order. A script error is caught and turned into a failed
        // expectation with its message, so one broken snippet doesn't stop those after it.
        void ExpectAll(std::initializer_list<Case> cases)
        {
            for (const Case& c : cases)
            {
                std::string error;
                // Starts out false so that a snippet that throws before returning counts as not
                // held.
                bool held = false;
                try
                {
                    held = lua->script(c.script).get<bool>();
                }
                catch (const std::exception& failure)
                {
                    error = failure.what();
                }
                EXPECT_TRUE(held) << c.what << " " << error;
            }
        }

        // Passes each snippet to ErrorOf and looks for part within the text it returns. Only the
        // script field is run; nothing is read from its return value, so these snippets need no
        // return statement.
        void ExpectErrors(std::initializer_list<Case> cases, const std::string& part)
        {
            for (const Case& c : cases)
                EXPECT_THAT(ErrorOf(c.script), testing::HasSubstr(part)) << c.what;
        }
    };

    // Where a form has a flag, the short call is compared with the call that spells the flag out,
    // which pins the default instead of a particular number. Note the mixed defaults: GetPosition
    // and the position property are local, while GetMatrix, the matrix property, GetVelocity and
    // GetBounds are global.
    TEST_F(EntityLuaTest, FormsSupplyTheirDefaults)
    {
        // The first case reads the position left by SetUp, so it must stay ahead of the
        // SetPosition cases. Cases that disturb the hierarchy or hidden state put it back, as
        // later ones still need e below root: Copy without kids expects #root.kids to be 1. One
        // colour value fills all four channels, so 0.5 gives alpha 0.5, but three values give
        // alpha 1. A mass of -1 is read back as 0.
        ExpectAll({
            {"GetPosition is local", "return e:GetPosition() == Vec3(1, 2, 3)"},
            {"GetMatrix is global", "return e:GetMatrix() == e:GetMatrix(true) and e:GetMatrix() ~= e:GetMatrix(false)"},
            {"position property is local", "return e.position == e:GetPosition(false)"},
            {"matrix property is global", "return e.matrix == e:GetMatrix(true)"},
            {"SetPosition defaults to local", "e:SetPosition(Vec3(1, 1, 1)) return e:GetPosition() == Vec3(1, 1, 1)"},
            {"SetPosition global", "e:SetPosition(7, 0, 0, true) return (e:GetPosition(true) - Vec3(7, 0, 0)):Length() < 1e-4"},
            {"SetColor one value", "e:SetColor(0.5) return e:GetColor() == Vec4(0.5, 0.5, 0.5, 0.5)"},
            {"SetColor three values", "e:SetColor(1, 0, 0) return e:GetColor() == Vec4(1, 0, 0, 1)"},
            {"color property", "e.color = Vec4(0, 1, 0, 1) return e:GetColor() == Vec4(0, 1, 0, 1)"},
            {"SetRotation with quaternion and flag", "e:SetRotation(q, false) return math.abs(e:GetRotation().y - 90) < 1e-3"},
            {"GetBounds defaults to global", "local a, b = e:GetBounds(), e:GetBounds(BOUNDS_GLOBAL) return a.min == b.min and a.max == b.max"},
            {"GetHidden defaults to the entity itself", "root:SetHidden(true) local h = e:GetHidden() root:SetHidden(false) return h == false"},
            {"GetVelocity is global", "return e:GetVelocity() == e:GetVelocity(true)"},
            {"SetScale one value", "e:SetScale(2) return e:GetScale() == Vec3(2, 2, 2)"},
            {"GetDistance three forms", "return e:GetDistance(other) == e:GetDistance(other:GetPosition(true)) and "
                                        "e:GetDistance(0, 0, 10) == e:GetDistance(other)"},
            {"SetParent nil keeps the global transform",
             "local p = e:GetPosition(true) e:SetParent(nil) local same = (e:GetPosition(true) - p):Length() < 1e-4 "
             "e:SetParent(root, false) return same and e:GetParent() == root"},
            {"SetParent with another kind of value detaches", "other:SetParent(root) other:SetParent(5) return other:GetParent() == nil"},
            {"Copy into the same world", "local c = e:Copy() return c ~= e and c:GetWorld() == world"},
            {"Copy without kids", "local c = root:Copy(world, false) return #c.kids == 0 and #root.kids == 1"},
            {"GetUuid is stable", "return #e:GetUuid() == 36 and e:GetUuid() == e:GetUuid()"},
            {"properties round trip", "e.properties.speed = 3 return e.properties.speed == 3"},
            {"properties replaced", "e.properties = { speed = 4 } return e.properties.speed == 4"},
            {"name property", "e.name = 'Arm' return e.name == 'Arm'"},
            {"world property", "return e.world == world and e:GetWorld() == world"},
            {"mass property", "e.mass = -1 return e.mass == 0"},
            {"SetCollisionType default is not recursive", "root:SetCollisionType(3) return e:GetCollisionType() ~= 3"},
            {"SetPickMode", "e:SetPickMode(PICK_COLLIDER) return e:GetPickMode() == 2"},
            {"UpdateBounds without flags", "e:UpdateBounds() return true"},
            {"Attach to nothing is false", "return e:Attach(other, 'nobone') == false"},
        });
    }

    // These calls lie close to accepted ones, so they guard against an overload that is too
    // lenient. SetRotation(q, false) is accepted in the defaults test, for example, while the same
    // quaternion without its flag must be refused.
    TEST_F(EntityLuaTest, CallsThatMatchNoFormAreRefused)
    {
        ExpectErrors({{"a lone quaternion", "e:SetRotation(q)"},
                      {"Point with more arguments", "e:Point(other, 1)"},
                      {"SetColor with a string", "e:SetColor('red')"},
                      {"GetPosition with a number", "e:GetPosition(1)"},
                      {"AddForce with two numbers", "e:AddForce(1, 2)"},
                      {"SetInput with one number", "e:SetInput(1)"}},
                     "no matching function");
        ExpectErrors({{"an entity", "EntityClass.new()"}}, "");
    }

    TEST_F(EntityLuaTest, ListsAndRecordsAreReadOnlyToScripts)
    {
        // Gives e exactly one kid and one component, the counts that the later checks rely on.
        lua->script("kid = CreatePivot(world) kid:SetParent(e) c = e:AddComponent({ name = 'Mover' })");
        // Writes through an element of a list must fail, whether they clear an entry, append one
        // or replace one.
        ExpectErrors({{"kids element", "e.kids[1] = nil"},
                      {"kids append", "e.kids[2] = other"},
                      {"components element", "e.components[1] = nil"},
                      {"area list", "world:GetEntitiesInArea(Vec3(-99, -99, -99), Vec3(99, 99, 99))[1] = nil"},
                      {"collision list", "world.collisions[1] = 5"}},
                     "readonly");
        // Here the property itself is assigned rather than an element of it, a separate route that
        // has to be refused as well.
        ExpectErrors({{"world", "e.world = nil"},
                      {"kids", "e.kids = {}"},
                      {"components", "e.components = {}"},
                      {"collisions", "world.collisions = {}"},
                      {"physicsstats", "world.physicsstats = {}"},
                      {"animationstats", "world.animationstats = {}"}},
                     "readonly");
        // Runs after the refused writes to show they left the lists intact. In the live case k is
        // fetched once, then reads 0 after the kid is detached and 1 after it returns, so it is a
        // view and not a snapshot. Stats behave the other way: each read yields a separate copy,
        // so setting activebodies to 3 on s leaves the world's value at 0. The case that sets root
        // to nil drops that global for the rest of the test, so later cases must not use it.
        ExpectAll({{"kids still whole", "return #e.kids == 1 and e.kids[1] == kid"},
                   {"kid list is live", "local k = e.kids kid:SetParent(nil) local n = #k kid:SetParent(e) return n == 0 and #k == 1"},
                   {"components iterate", "local n = 0 for i, v in ipairs(e.components) do n = n + 1 end return n == 1"},
                   {"the view keeps its entity", "local k = root.kids root = nil collectgarbage() return #k == 1"},
                   {"stats readable", "return world.physicsstats.activebodies == 0 and #world.collisions == 0"},
                   {"a written stats copy is the script's own",
                    "local s = world.physicsstats s.activebodies = 3 local t = world.animationstats t.time = 3 "
                    "return s.activebodies == 3 and world.physicsstats.activebodies == 0 and world.animationstats.time == 0"}});
    }

    TEST_F(EntityLuaTest, ChildQueriesSearchTheWholeSubtreeDepthFirst)
    {
        // Builds e > Arm > Hand > Finger1 beside e > Hand > Finger2 and "star*", six descendants
        // in total. The name Hand occurs at two depths so that the search order can be told apart.
        lua->script(R"(
            function Kid(parent, name) local k = CreatePivot(world) k:SetParent(parent) k.name = name return k end
            a = Kid(e, "Arm") hand = Kid(a, "Hand") finger = Kid(hand, "Finger1")
            b = Kid(e, "Hand") Kid(b, "Finger2") Kid(b, "star*")
        )");
        // Depth first means the Hand below Arm is found before the Hand that is a direct kid of e;
        // a breadth-first search would return b. Without a table the name is compared literally,
        // so 'star*' matches just the kid whose name contains the asterisk. With a table the text
        // is a pattern, matches are appended and their number is returned: t starts with 'x',
        // gains two fingers and ends with length 3.
        ExpectAll({
            {"grandchild before the next kid", "return e:FindChild('Hand') == hand"},
            {"case counts by default", "return e:FindChild('hand') == nil"},
            {"case ignored", "return e:FindChild('hand', false) == hand"},
            {"whole names", "return e:FindChild('Finger*') == nil and e:FindChild('star*') ~= nil"},
            {"pattern into a table", "local t = { 'x' } local n = e:FindChild('Finger*', t) return n == 2 and #t == 3 and t[1] == 'x' and t[2] == finger"},
            {"every descendant", "local t = {} return e:FindChild('*', t) == 6"},
            {"pattern without case", "local t = {} return e:FindChild('finger?', t, false) == 2"},
        });
    }

    // A component with a name is also reachable as a field on its entity, and copying the entity
    // must redirect such fields to the copy's components, or scripts on the copy would drive the
    // original.
    TEST_F(EntityLuaTest, ComponentTablesBecomeNamedFieldsAndCopiesGetTheirOwn)
    {
        // The second component has no name and the first has a numeric key, to cover the entries
        // that produce no field. favourite is an ordinary field that happens to hold a component,
        // which the copy must redirect too.
        lua->script(R"(
            mover = e:AddComponent({ name = "Mover", speed = 2, [1] = "skipped" })
            plain = e:AddComponent({ speed = 1 })
            e.favourite = mover
            copy = e:Copy()
        )");
        // The name 'Mover' is stored unchanged in mover.name but lower-cased for the field, hence
        // e.mover.
        ExpectAll({
            {"named field lower-cased", "return e.mover == mover and mover.name == 'Mover'"},
            {"numeric keys are not copied", "return mover['1'] == nil and mover.speed == 2"},
            {"no name, no field", "return #e.components == 2 and e[''] == nil"},
            {"copy's field is its own component", "return copy.mover ~= nil and copy.mover ~= mover and copy.mover.entity == copy"},
            {"any field holding a component is remapped", "return copy.favourite == copy.mover"},
            {"copy keeps both components", "return #copy.components == 2 and copy.components[1] == copy.mover"},
        });
    }

    // The script form runs in the engine's own Lua state.
    TEST_F(SceneTest, ScriptComponentsLoadFromFilesAndAFailingScriptChangesNothing)
    {
        // The process id in the folder name keeps test processes running side by side from
        // overwriting each other's scripts.
        const auto folder = std::filesystem::temp_directory_path() / ("vornek-components-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The stream is a temporary destroyed at the end of its statement, so the file is flushed
        // and closed before its path is returned and loaded.
        auto write = [&](const char* name, const char* text) {
            std::ofstream(folder / name) << text;
            return WString::FromUtf8Lossy((folder / name).string());
        };
        // The four scripts end differently: a usable table, a syntax error at load, an error
        // raised while running, and a result that is not a table.
        const WString good = write("Door.lua", "return { name = 'Door', open = false }");
        const WString broken = write("Broken.lua", "return { name = ");
        const WString failing = write("Failing.lua", "error('door stuck')");
        const WString none = write("None.lua", "return 5");
        auto entity = CreatePivot(world);
        // Taken before the first load as the baseline; a path that left a value on the Lua stack
        // would show up as a different height.
        const int height = Core::GetLuaStackSize();

        auto door = entity->AddComponent(good);
        // An ASSERT, because the next line dereferences door.
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->name, u"Door");
        EXPECT_EQ(Core::GetLuaStackSize(), height);
        // Both a script that cannot be parsed and one that raises an error must throw out of
        // AddComponent, with the component list still holding just the door and the stack back at
        // its baseline.
        for (const WString& path : {broken, failing})
        {
            EXPECT_NE(ErrorOf([&] { entity->AddComponent(path); }), "");
            EXPECT_EQ(entity->components.size(), 1u);
            EXPECT_EQ(Core::GetLuaStackSize(), height);
        }
        // A script returning a non-table and a path with no file give a null result without a
        // throw, unlike the two failing scripts above.
        EXPECT_EQ(entity->AddComponent(none), nullptr);
        EXPECT_EQ(entity->AddComponent(WString::FromUtf8Lossy((folder / "Missing.lua").string())), nullptr);
        EXPECT_EQ(entity->components.size(), 1u);
        EXPECT_EQ(Core::GetLuaStackSize(), height);
        entity.reset();
        door.reset();
        std::filesystem::remove_all(folder);
    }

    TEST_F(EntityLuaTest, DebugTableShowsTheEntityButNotItsHiddenFields)
    {
        // Sets one field to show and two to leave out: _secret starts with an underscore and Think
        // holds a function.
        lua->script("e._secret = 1 e.score = 7 e.Think = function() end");
        // debug returns a plain table that mixes script fields with engine values. parent is
        // absent rather than a placeholder when there is none, as root shows.
        ExpectAll({
            {"fields", "local d = e:debug() return d.score == 7 and d._secret == nil and d.Think == nil"},
            {"transform", "local d = e:debug() return d.position == e:GetPosition() and d.matrix == e:GetMatrix() and d.name == e.name"},
            {"parent only with one", "return e:debug().parent == root and root:debug().parent == nil"},
            {"kids as an array", "local d = root:debug() return #d.kids == 1 and d.kids[1] == e and d.world == world"},
        });
    }

    TEST_F(EntityLuaTest, PlayerInputTakesTwoToSevenArguments)
    {
        // The script hands back the shared pointer of the same entity, so the mode set here in C++
        // applies to the e used by the snippets below.
        lua->script("return e").get<std::shared_ptr<Entity>>()->SetPhysicsMode(PHYSICS_PLAYER);
        // Each call adds one trailing argument, so every length from two to seven is tried.
        // SetCollider takes a value that is no collider, here 5, in the same way as nil.
        ExpectAll({{"two to seven", "e:SetInput(30, 1) e:SetInput(30, 1, 2) e:SetInput(30, 1, 2, 3) e:SetInput(30, 1, 2, 3, true) "
                                    "e:SetInput(30, 1, 2, 3, true, 5) e:SetInput(30, 1, 2, 3, true, 5, 6) return true"},
                   {"a collider cleared by anything else", "e:SetCollider(5) e:SetCollider(nil) return true"}});
        // One argument too many is refused, and so is the number 1 in the boolean crouch position:
        // numbers are not converted to true.
        ExpectErrors({{"eight", "e:SetInput(30, 1, 2, 3, true, 5, 6, 7)"}, {"crouch as a number", "e:SetInput(30, 1, 2, 3, 1)"}},
                     "no matching function");
    }

    TEST_F(EntityLuaTest, WorldFormsSupplyTheirDefaults)
    {
        // Tags match without regard to case: 'Enemy' is added and 'enemy' finds it. The texcoords
        // of a pick record are indexed from 1 in scripts.
        ExpectAll({
            {"ambient light from one number", "world:SetAmbientLight(0.5) return world:GetAmbientLight() == Vec3(0.5, 0.5, 0.5)"},
            {"gravity from a vector", "world:SetGravity(Vec3(0, -2, 0)) return world:GetGravity() == Vec3(0, -2, 0)"},
            {"update with defaults", "world:Update() world:Update(30) return true"},
            {"tagged entities", "e:AddTag('Enemy') local t = world:GetTaggedEntities('enemy') return #t == 1 and t[1] == e"},
            {"pick record defaults", "local p = PickInfo() return p.success == false and p.entity == nil and p.texcoords[2] == Vec2(0, 0)"},
            {"pick record writes", "local p = PickInfo() p.success = true p.texcoords[1] = Vec2(1, 2) return p.success and p.texcoords[1] == Vec2(1, 2)"},
            {"pick miss", "return world:Pick(Vec3(0, 100, 0), Vec3(1, 100, 0)).success == false"},
        });
        // These two calls match a form but carry a value out of range, so they fail with a
        // specific message. The lone vector given to Pick matches no form and gets the general
        // overload error.
        EXPECT_THAT(ErrorOf("world:Update(0)"), testing::HasSubstr("Frequency must be greater than zero."));
        EXPECT_THAT(ErrorOf("world:Update(60, -1)"), testing::HasSubstr("Threads must be zero or greater."));
        EXPECT_THAT(ErrorOf("world:Pick(Vec3(0, 0, 0))"), testing::HasSubstr("no matching function"));
    }

    TEST_F(EntityLuaTest, MeshesCountFromOneInScripts)
    {
        // Vertex, primitive and texture set numbers passed to mesh methods start at 1, but the
        // index table of CreateMesh starts at 0. With three vertices, { 0, 1, 2 } makes a
        // triangle, while { 1, 2, 3 } refers past the last vertex and gives nil. debug also shows
        // the stored zero-based indices. The first case leaves m as a global that the later cases
        // and the C++ lines below reuse.
        ExpectAll({
            {"vertices answer 1, 2, 3",
             "m = CreateMesh() return m:AddVertex(0, 0, 0) == 1 and m:AddVertex(Vec3(1, 0, 0)) == 2 and m:AddVertex(0, 1, 0, 0, 0, 1, 0.5, 0.5) == 3"},
            {"a triangle answers 1", "return m:AddPrimitive(1, 2, 3) == 1 and m:CountPrimitives() == 1"},
            {"texture sets from 1", "m:SetVertexTexCoords(1, 0.25, 0.75, 2) return m:GetVertexTexCoords(1, 2) == Vec2(0.25, 0.75) and m:GetVertexTexCoords(1) == Vec2(0, 0)"},
            {"colour alpha defaults to 1", "m:SetVertexColor(1, 1, 0, 0) return true"},
            {"positions from 1", "return m:GetVertexPosition(2) == Vec3(1, 0, 0)"},
            {"CreateMesh with tables", "local v = { VertexClass.new(), VertexClass.new(), VertexClass.new() } "
                                       "local ok = CreateMesh(MESH_TRIANGLES, v, { 0, 1, 2 }) local bad = CreateMesh(MESH_TRIANGLES, v, { 1, 2, 3 }) "
                                       "return ok:CountPrimitives() == 1 and bad == nil"},
            {"new makes a working mesh", "local n = MeshClass.new() return n:AddVertex(0, 0, 0) == 1 and n:CountVertices() == 1"},
            {"debug lists the arrays", "local d = m:debug() return #d.vertices == 3 and #d.indices == 3 and d.indices[1] == 0"},
        });
        auto mesh = lua->script("return m").get<std::shared_ptr<Mesh>>();
        // Vertex 1 in the script is vertex 0 here. The snippet passed three colour values, so the
        // alpha of 1 comes from the default.
        EXPECT_EQ(mesh->GetVertexColor(0), Vec4(1, 0, 0, 1));
        PrintedLines printed;
        // Corners 1, 1, 2 repeat a vertex. Such a triangle raises no script error; it returns 0,
        // which is no valid primitive number, and prints a message.
        EXPECT_EQ(lua->script("return m:AddPrimitive(1, 1, 2)").get<int>(), 0);
        EXPECT_FALSE(printed.lines.empty());
        // Vertex numbers outside the mesh never reach the engine.
        ExpectErrors({{"corner 0", "m:AddPrimitive(0, 1, 2)"},
                      {"corner past the end", "m:AddPrimitive(1, 2, 4)"},
                      {"reading past the end", "m:GetVertexPosition(4)"},
                      {"writing vertex 0", "m:SetVertexPosition(0, 1, 1, 1)"}},
                     "Index out of range");
        // Neither the repeated corner nor the out-of-range calls added anything, so the count is
        // still the one triangle from the start.
        EXPECT_EQ(mesh->CountPrimitives(), 1u);
    }

    // Provides a scaled, displaced model with a named bone, plus a free pivot to attach to it. The
    // numbers are chosen so that results can be worked out by hand.
    class EntityAttachmentTest : public SceneTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
            model = CreateModel(world);
            skeleton = CreateSkeleton(world);
            auto root = skeleton->AddBone(nullptr);
            bone = skeleton->AddBone(root);
            bone->name = u"Hand";
            bone->position = Vec3(0, 2, 0);
            // The turn is about z and the follower's offset lies along z, so the offset comes out
            // unrotated in the expected positions.
            bone->quaternion = Quat(Vec3(0, 0, 90));
            // Brings the bone matrices up to date with the values just assigned directly to the
            // fields, before the skeleton goes to the model.
            skeleton->root->UpdateMatrix(true);
            model->SetSkeleton(skeleton);
            model->SetPosition(10, 0, 0);
            model->SetScale(3);
            follower = CreatePivot(world);
            follower->SetPosition(0, 0, 1);
        }

        std::shared_ptr<Model> model;
        std::shared_ptr<Skeleton> skeleton;
        std::shared_ptr<Bone> bone;
        std::shared_ptr<Entity> follower;
    };

    TEST_F(EntityAttachmentTest, AnAttachedEntityStartsWhereTheBoneUpdatePutsIt)
    {
        ASSERT_TRUE(follower->Attach(model, WString(u"Hand")));
        // Captured before any bone update, so the comparison below shows that Attach itself
        // already moved the follower and there is no jump on the first update.
        const Mat4 atAttach = follower->GetMatrix(true);
        EXPECT_FALSE(Near(atAttach.GetTranslation(), Vec3(0, 0, 1)));
        bone->UpdateAttachments();
        EXPECT_TRUE(Near(follower->GetMatrix(true), atAttach));
        // Offset (0, 0, 1) within the hand's frame: the bone sits at 3 x (0, 2, 0) in the scaled model, whose
        // scale the frame itself leaves out.
        EXPECT_TRUE(Near(follower->GetPosition(true), Vec3(10, 6, 1), 1e-4f));
        EXPECT_EQ(bone->attachments.size(), 1u);
        // Attaching again takes the entity's transform at that moment as the new offset.
        follower->SetPosition(0, 0, 1);
        ASSERT_TRUE(follower->Attach(model, bone));
        EXPECT_EQ(bone->attachments.size(), 1u) << "attaching again replaces the entry";
        // Raising the model by 5 must carry the follower from y = 6 to y = 6 + 5 = 11 at the next
        // bone update.
        model->SetPosition(10, 5, 0);
        bone->UpdateAttachments();
        EXPECT_TRUE(Near(follower->GetPosition(true), Vec3(10, 11, 1), 1e-4f));
    }

    TEST_F(EntityAttachmentTest, RefusedAttachmentsLeaveTheEntityDetached)
    {
        // Starts from a working attachment so that the refusals below can show it is dropped and
        // not kept.
        ASSERT_TRUE(follower->Attach(model, bone));
        // A bone of some other skeleton, which the model doesn't use, must be refused.
        auto stranger = CreateSkeleton(world)->AddBone(nullptr);
        EXPECT_FALSE(follower->Attach(model, stranger));
        EXPECT_TRUE(bone->attachments.empty());
        // No bone has this name. The next line passes a null pointer with an explicit type to
        // select the model overload, and the last one tries a model that was given no skeleton.
        EXPECT_FALSE(follower->Attach(model, WString(u"Foot")));
        EXPECT_FALSE(follower->Attach(std::shared_ptr<Model>(), bone));
        EXPECT_FALSE(CreatePivot(world)->Attach(CreateModel(world), WString(u"Hand")));

        // A model following a bone of itself, or of a model below it, would chase itself every frame.
        EXPECT_FALSE(model->Attach(model, bone));
        auto parent = CreatePivot(world);
        model->SetParent(parent);
        EXPECT_FALSE(parent->Attach(model, bone));
        EXPECT_TRUE(bone->attachments.empty());
        // A leftover entry would move parent during UpdateAttachments, so an unchanged position
        // confirms that the refused call registered nothing.
        const Vec3 before = parent->GetPosition(true);
        bone->UpdateAttachments();
        EXPECT_EQ(parent->GetPosition(true), before);
    }

    TEST_F(EntityAttachmentTest, AgentsKeepTheirFollowersUntilTheyDetachOrDie)
    {
        auto agent = std::make_shared<NavAgent>();
        ASSERT_TRUE(follower->Attach(agent));
        auto second = CreatePivot(world);
        ASSERT_TRUE(second->Attach(agent));
        EXPECT_EQ(agent->entities.size(), 2u);
        // The follower dies without detaching, which leaves its entry behind; the next Detach on
        // the agent clears it along with its own.
        second.reset();
        follower->Detach();
        EXPECT_TRUE(agent->entities.empty()) << "the dead follower goes with the detaching one";
        // Detaching when nothing is attached has to be accepted without effect.
        follower->Detach();
        EXPECT_FALSE(follower->Attach(std::shared_ptr<NavAgent>()));
    }

    // The offset an agent's follower keeps is its local transform when it attached; one that never followed an
    // agent has none and the identity offset.
    TEST_F(EntityAttachmentTest, AFollowerKeepsItsOffsetFromTheAgent)
    {
        const auto loner = CreatePivot(world);
        EXPECT_EQ(loner->GetAttachedAgent(), nullptr);
        EXPECT_TRUE(Near(loner->GetAgentOffset(), Mat4()));
        loner->Detach();

        auto agent = std::make_shared<NavAgent>();
        // Adds a rotation so that the offset is checked as a whole transform and not just as a
        // translation.
        follower->SetRotation(0, 90, 0);
        ASSERT_TRUE(follower->Attach(agent));
        EXPECT_EQ(follower->GetAttachedAgent(), agent);
        const Mat4 expected(Vec3(0, 0, 1), Quat(Vec3(0, 90, 0)), Vec3(1, 1, 1));
        EXPECT_TRUE(Near(follower->GetAgentOffset(), expected, 1e-5f));
        // Moving the follower afterwards must leave the stored offset alone; it is not recomputed
        // from the current transform.
        follower->SetPosition(3, 0, 0);
        EXPECT_TRUE(Near(follower->GetAgentOffset(), expected, 1e-5f)) << "taken once, when it attached";
    }

    // The lookup climbs through parents flagged islimb until it meets one flagged modelroot. Two
    // limbs in a row check that it goes beyond one level; a root answers with itself and an
    // unflagged pivot with null.
    TEST_F(SceneTest, TheEnclosingModelIsTheRootAboveALimbChain)
    {
        auto root = CreatePivot(world);
        root->modelroot = true;
        auto limb = CreatePivot(world);
        limb->islimb = true;
        limb->SetParent(root);
        auto tip = CreatePivot(world);
        tip->islimb = true;
        tip->SetParent(limb);
        EXPECT_EQ(root->GetEnclosingModel(), root);
        EXPECT_EQ(tip->GetEnclosingModel(), root);
        EXPECT_EQ(CreatePivot(world)->GetEnclosingModel(), nullptr);
    }
}
