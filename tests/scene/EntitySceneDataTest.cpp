/*
 * Checks how entities are written to JSON records and read back: which keys a save writes, how
 * floats are encoded, and how kids, limbs, colliders, navigation meshes, scripts and Lua state
 * come through. The fixture's Saved and Loaded wrap Entity::Save and LoadEntity around one shared
 * binary stream, so a test typically saves an entity and compares the JSON, or loads a record and
 * inspects the entity. A map passed as the scene holds the lists that collider numbers and mesh
 * indices refer to, and it collects Lua state. Tests that expect a message compare the lines
 * captured in printed.
 */
#include "MeshTestSupport.h"

#include "core/Paths.h"
#include "io/BufferStream.h"
#include "physics/Collider.h"
#include "physics/navigation/NavMesh.h"
#include "scene/LuaComponent.h"
#include "scene/Model.h"
#include "scene/SceneNumbers.h"
#include "scenefile/Map.h"
#include "scripting/LuaState.h"

#include <gmock/gmock.h>

#include <bit>
#include <limits>
#include <type_traits>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::json;

// The extra record members and the load record are tables of the entity itself, never absent.
static_assert(std::is_same_v<decltype(Entity::recordfields), orvantis::table>);
static_assert(std::is_same_v<decltype(Entity::loadrecord), orvantis::table>);

namespace
{
    // GoogleTest builds a new fixture for each TEST_F, so neither the stream nor the captured
    // lines carry over from one test to the next.
    class EntitySceneDataTest : public SceneTest
    {
    protected:
        // A failed save is recorded with EXPECT, not ASSERT, so the caller still gets the object
        // as far as it was filled. The stream is not rewound here; Loaded does that before it
        // reads.
        json Saved(const std::shared_ptr<Entity>& entity, std::shared_ptr<Map> scene = nullptr)
        {
            json object = json::object();
            EXPECT_TRUE(entity->Save(object, data, scene, 0));
            return object;
        }

        // Lets a test pass a braced list or another temporary. Inside the body the named parameter
        // is an lvalue, so the call goes to the json& overload below and does not recurse.
        std::shared_ptr<Entity> Loaded(json&& record, std::shared_ptr<Map> scene = nullptr, int flags = 0)
        {
            return Loaded(record, std::move(scene), flags);
        }
        // Rewinds the shared stream first, so that a load after Saved reads from the start and not
        // from where the save stopped. A failed load comes back as a null pointer, which is why
        // callers assert the result before using it.
        std::shared_ptr<Entity> Loaded(json& record, std::shared_ptr<Map> scene = nullptr, int flags = 0)
        {
            data->Seek(0);
            return LoadEntity(world, record, data, scene, LoadFlags(flags));
        }

        std::shared_ptr<BufferStream> data = CreateBufferStream();
        PrintedLines printed;
    };

    // nlohmann::json keeps object members sorted by key, so the names come out in alphabetical
    // order whatever order they were written in. That lets a test list them with ElementsAre.
    std::vector<std::string> KeysOf(const json& object)
    {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object.items())
            keys.push_back(key);
        return keys;
    }

    TEST_F(EntitySceneDataTest, ANewEntitySavesOnlyTheKeysAlwaysWritten)
    {
        const json object = Saved(CreatePivot(world));
        // ElementsAre wants exactly these keys. A value still at its default, such as the position
        // or the name, has to be missing, and a new key that is written unconditionally fails
        // here.
        EXPECT_THAT(KeysOf(object),
                    ElementsAre("castshadows", "collisiontype", "physicsmode", "pickmode", "reflection", "uuid"));
    }

    TEST_F(EntitySceneDataTest, FloatsAreWrittenAsTheirBitPatterns)
    {
        auto pivot = CreatePivot(world);
        // Negative zero equals zero when compared as a float, so only the text shows that the sign
        // survived: -0.0f has just the top bit set and becomes 0x80000000, while 0 becomes 0x0.
        pivot->SetPosition(1, 0, -0.0f);
        const json object = Saved(pivot);
        EXPECT_EQ(object["position"], json({"0x3f800000", "0x0", "0x80000000"}));

        // The reader takes the digits with or without 0x and in either letter case. The last two
        // cases fix what odd text gives: the dashes in "0x-8-0000000" do not count, leaving
        // 80000000, and the nine digits of "0x1ff800000" keep only their low 32 bits, ff800000.
        struct Case
        {
            const char* text;
            uint32_t bits;
        } cases[] = {{"0x3f800000", 0x3f800000u}, {"3F800000", 0x3f800000u}, {"40400000", 0x40400000u},
                     {"0x7fc00001", 0x7fc00001u}, {"0x-8-0000000", 0x80000000u}, {"0x1ff800000", 0xff800000u}};
        // Compared as integers because 0x7fc00001 is a NaN, and a NaN is unequal even to itself.
        for (const Case& c : cases)
            EXPECT_EQ(std::bit_cast<uint32_t>(FloatFromBitsText(c.text)), c.bits) << c.text;
    }

    // Save, load into a new entity, save again: the two objects are equal, every float to the bit.
    TEST_F(EntitySceneDataTest, SaveLoadSaveKeepsEveryValue)
    {
        // The low bits 0x123 set this NaN apart from the usual quiet NaN 0x7fc00000, so a load
        // that merely produced some NaN would change the saved text.
        const float nan = std::bit_cast<float>(0x7fc00123u), inf = std::numeric_limits<float>::infinity();
        auto root = CreatePivot(world);
        root->name = u"r\u00e9gion \u65e5\u672c";
        root->SetPosition(nan, -0.0f, inf);
        root->SetRotation(10, 20, 30);
        root->SetScale(2, -inf, 0.5f);
        root->SetColor(0.25f, 0.5f, 1, 0.75f);
        root->SetPickMode(PICK_COLLIDER);
        root->SetCollisionType(COLLISION_SCENE);
        root->SetMass(3.5f);
        root->SetHidden(true);
        root->properties["tag"] = "door";
        root->properties["level"] = 3;
        auto kid = CreatePivot(world);
        // Passing false keeps the kid's local transform. Keeping the global one would mean
        // converting through the root's NaN position and infinite scale.
        kid->SetParent(root, false);
        kid->SetPosition(1, 2, 3);
        auto grandkid = CreatePivot(world);
        grandkid->SetParent(kid, false);
        grandkid->name = u"deep";

        json first = Saved(root);
        ASSERT_TRUE(first.contains("kids"));
        const auto copy = Loaded(first);
        ASSERT_TRUE(copy);
        const json second = Saved(copy);
        // The position is held as hex text, so the dumps can be compared even though its x is a
        // NaN.
        EXPECT_EQ(first.dump(), second.dump());
        EXPECT_EQ(copy->name, root->name);
        ASSERT_EQ(copy->kids.size(), 1u);
        ASSERT_EQ(copy->kids[0]->kids.size(), 1u);
        EXPECT_EQ(copy->kids[0]->kids[0]->name, WString(u"deep"));
        EXPECT_EQ(std::bit_cast<uint32_t>(copy->position.y), 0x80000000u);
        EXPECT_TRUE(std::isnan(copy->position.x));
        EXPECT_EQ(copy->position.z, inf);
    }

    TEST_F(EntitySceneDataTest, PositionTakesNumbersButTheOtherVectorsOnlyBitPatterns)
    {
        // Two plain numbers and a bit pattern in one array: 0x40400000 is 3.0f, so the result is
        // (1, 2, 3).
        auto moved = Loaded(json::parse(R"({"position": [1, 2, "40400000"]})"));
        ASSERT_TRUE(moved);
        EXPECT_TRUE(Near(moved->position, Vec3(1, 2, 3)));

        auto pivot = CreatePivot(world);
        // The record below holds a valid zero position next to a rotation of plain numbers.
        // Starting at (5, 5, 5) makes a half-applied record visible, since it would move the pivot
        // to the origin.
        pivot->SetPosition(5, 5, 5);
        json rotated = json::parse(R"({"position": ["0x0", "0x0", "0x0"], "rotation": [0, 90, 0]})");
        EXPECT_FALSE(pivot->Load(rotated, data, nullptr, 0));
        // This is the wording of the JSON library's own type error. The load therefore has to
        // catch the exception, print it and return false, since an exception that got out would
        // fail the test.
        EXPECT_THAT(printed.lines, ElementsAre(HasSubstr("type must be string, but is number")));
        // Nothing of the record was applied.
        EXPECT_TRUE(Near(pivot->position, Vec3(5, 5, 5)));
    }

    TEST_F(EntitySceneDataTest, ARotationWithoutQuaternionLeavesTheMatrixUnrotated)
    {
        auto pivot = Loaded({{"rotation", {FloatBitsText(0), FloatBitsText(90), FloatBitsText(0)}}});
        ASSERT_TRUE(pivot);
        // GetRotation gives back the stored angles, so it reports a yaw of 90 while the matrix is
        // still the identity. Code that needs the real orientation after such a load cannot rely
        // on the angles alone.
        EXPECT_TRUE(Near(pivot->GetRotation(), Vec3(0, 90, 0)));
        EXPECT_TRUE(Near(pivot->GetMatrix(), Mat4()));
    }

    TEST_F(EntitySceneDataTest, ColourNeedsFourNumbersAndStaysOnTheEntity)
    {
        auto parent = CreatePivot(world);
        auto kid = CreatePivot(world);
        kid->SetParent(parent);
        // A color of the wrong length is not an error: the load succeeds and the red component
        // stays at its default of 1 instead of becoming 0.5.
        json three = {{"color", {0.5, 0.5, 0.5}}};
        ASSERT_TRUE(parent->Load(three, data, nullptr, 0));
        EXPECT_EQ(parent->GetColor().x, 1.0f);
        json four = {{"color", {0.5, 0.25, 0.125, 1}}};
        ASSERT_TRUE(parent->Load(four, data, nullptr, 0));
        EXPECT_EQ(parent->GetColor().y, 0.25f);
        EXPECT_EQ(kid->GetColor().y, 1.0f);
    }

    TEST_F(EntitySceneDataTest, ARecordWithoutPhysicsModeDisablesPhysics)
    {
        auto pivot = CreatePivot(world);
        pivot->SetMass(1);
        // Physics is switched on first, so that the disabled mode at the end can only come from
        // the load. A record without the key resets the mode; it does not leave it as it was.
        pivot->SetPhysicsMode(PHYSICS_RIGIDBODY);
        json record = json::object();
        ASSERT_TRUE(pivot->Load(record, data, nullptr, 0));
        EXPECT_EQ(pivot->GetPhysicsMode(), PHYSICS_DISABLED);
    }

    // The record of the last load is kept whole, kids included; an entity never loaded has an empty one, and each
    // load replaces it.
    TEST_F(EntitySceneDataTest, TheLoadRecordIsTheWholeRecordOfTheLastLoad)
    {
        auto pivot = CreatePivot(world);
        ASSERT_TRUE(pivot->loadrecord.is_object());
        EXPECT_TRUE(pivot->loadrecord.empty());
        EXPECT_EQ(pivot->loadrecord.to_json(), json::object());
        EXPECT_TRUE(pivot->recordfields.is_object());
        EXPECT_TRUE(pivot->recordfields.empty());
        // The position is given as plain numbers, and the kept record has to equal this one, so it
        // holds the members as they were given and not in the bit pattern form that a save writes.
        json record = {{"static", true},
                       {"components", {{"Door", {{"open", 1}}}}},
                       {"name", "gate"},
                       {"extras", {{"colour", "red"}}},
                       {"position", {1.0, 2.0, 3.0}}};
        ASSERT_TRUE(pivot->Load(record, data, nullptr, 0));
        EXPECT_EQ(pivot->loadrecord.to_json(), record);
        json bare = json::object();
        ASSERT_TRUE(pivot->Load(bare, data, nullptr, 0));
        EXPECT_EQ(pivot->loadrecord.to_json(), json::object()) << "the last load's record replaces the one before";
        EXPECT_EQ(CreatePivot(world)->loadrecord.to_json(), json::object()) << "each entity has its own";
    }

    TEST_F(EntitySceneDataTest, NumberedCollidersComeFromTheScene)
    {
        auto scene = CreateMap();
        auto box = CreateBoxCollider(1, 1, 1);
        // Collider numbers start at 1, unlike navigation mesh indices, which start at 0.
        ASSERT_EQ(scene->AddCollider(box, data, 0), 1);
        // What a finished save leaves for the reader: the tables it wrote.
        scene->colliders = scene->savedcolliders;
        auto pivot = CreatePivot(world);
        // Number 2 lies past the only collider. That does not fail the load; the pivot is just
        // left without a collider.
        json outside = {{"collider", 2}};
        ASSERT_TRUE(pivot->Load(outside, data, scene, 0));
        EXPECT_EQ(pivot->GetCollider(), nullptr);
        json first = {{"collider", 1}};
        ASSERT_TRUE(pivot->Load(first, data, scene, 0));
        EXPECT_EQ(pivot->GetCollider(), box);

        // Saving refers to the collider by its number; without a scene a collider made in code is left out.
        EXPECT_EQ(Saved(pivot, scene)["collider"], 1);
        EXPECT_FALSE(Saved(pivot).contains("collider"));
    }

    // Only an index of the scene's list names a navigation mesh; without a scene the properties are left alone.
    TEST_F(EntitySceneDataTest, NavigationMeshIndicesNeedTheScenesList)
    {
        auto scene = CreateMap();
        auto navmesh = CreateNavMesh(world, 10, 1, 1);
        scene->AddNavMesh(navmesh);
        // Only the integer 0 names the single mesh in the list. 1 is past the end, -1 is before
        // the start, 0.5 is not whole, and "0" and null are not numbers. Each of these still loads
        // the entity, only without a mesh.
        const struct
        {
            json index;
            bool found;
        } cases[] = {{0, true}, {1, false}, {-1, false}, {0.5, false}, {"0", false}, {nullptr, false}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.index.dump());
            json record = {{"extras", {{"navmesh", c.index}}}};
            auto pivot = Loaded(record, scene);
            ASSERT_TRUE(pivot);
            EXPECT_EQ(pivot->navmesh, c.found ? navmesh : nullptr);
            EXPECT_EQ(Loaded(record)->navmesh, nullptr) << "no scene, no list";
        }

        auto pivot = CreatePivot(world);
        pivot->navmesh = navmesh;
        EXPECT_FALSE(Saved(pivot).contains("extras"));
        EXPECT_TRUE(pivot->properties.empty());
        EXPECT_EQ(Saved(pivot, scene)["extras"]["navmesh"], 0);
        EXPECT_EQ(scene->navmeshes.size(), 1u) << "a listed mesh is found, not listed again";
        // Properties that scripts made something other than a table are not touched.
        pivot->properties = orvantis::table(2.5);
        // The returned record is not needed. What counts is that the save succeeds, which Saved
        // checks, and that the number in the properties is still there afterwards.
        Saved(pivot, scene);
        EXPECT_EQ(double(pivot->properties), 2.5);
    }

    // Extra members go into the record as they are, and the entity's own members win over them.
    TEST_F(EntitySceneDataTest, RecordFieldsBecomeMembersOfTheRecord)
    {
        auto pivot = CreatePivot(world);
        pivot->name = u"door";
        pivot->recordfields["editorgroup"] = "walls";
        pivot->recordfields["locked"] = true;
        pivot->recordfields["name"] = "not the name";
        const json object = Saved(pivot);
        EXPECT_EQ(object["editorgroup"], "walls");
        EXPECT_EQ(object["locked"], true);
        EXPECT_EQ(object["name"], "door");
        EXPECT_THAT(KeysOf(Saved(CreatePivot(world))), Not(Contains("editorgroup")));
    }

    TEST_F(EntitySceneDataTest, SurplusLimbsAreReportedOnceAndTheOthersLoadInOrder)
    {
        auto model = CreateModel(world);
        auto first = CreateModel(world);
        auto second = CreateModel(world);
        // The limbs have to be attached before the load, because limb records are matched to kids
        // that already exist.
        first->SetParent(model);
        second->SetParent(model);
        const json limb = {{"model", {{"islimb", true}}}};
        json record = {{"model", json::object()}, {"kids", json::array()}};
        for (const char* name : {"A", "B", "C"})
        {
            json kid = limb;
            kid["name"] = name;
            record["kids"].push_back(kid);
        }
        // Limb records are used up in order: A loads into first and B into second. No kid is left
        // for C, so it is reported and dropped, no third kid is made, and the load as a whole
        // still succeeds.
        ASSERT_TRUE(model->Load(record, data, nullptr, 0));
        EXPECT_EQ(first->name, WString(u"A"));
        EXPECT_EQ(second->name, WString(u"B"));
        EXPECT_EQ(model->kids.size(), 2u);
        EXPECT_THAT(printed.lines,
                    ElementsAre("Error: Limb index exceeds child count. Model hierarchy may have changed."));

        // A model record without its "model" object fails.
        json bare = json::object();
        EXPECT_FALSE(model->Load(bare, data, nullptr, 0));
    }

    // Kids made from records are not limbs: a surplus limb record never loads into one of them.
    TEST_F(EntitySceneDataTest, KidsMadeDuringTheLoadAreNotTakenForLimbs)
    {
        auto model = CreateModel(world);
        // The first record makes a new kid, while 7 and null are no records and make none. The
        // limb record then finds no match, because the model had no kids before the load, even
        // though "new" by now stands at index 0.
        json record = {{"model", json::object()},
                       {"kids", {{{"name", "new"}}, 7, nullptr, {{"model", {{"islimb", true}}}, {"name", "limb"}}}}};
        ASSERT_TRUE(model->Load(record, data, nullptr, 0));
        ASSERT_EQ(model->kids.size(), 1u);
        EXPECT_EQ(model->kids[0]->name, WString(u"new"));
        // Three of the four entries made no kid, yet only one line is printed.
        EXPECT_EQ(printed.lines.size(), 1u);
    }

    TEST_F(EntitySceneDataTest, DeeplyNestedKidsFailCleanly)
    {
        json record = json::object();
        // Goes down one level per step, putting a single empty kid into the innermost record and
        // then pointing at it. The pointer stays good because later writes happen only inside the
        // object it points to, and a loop needs no stack for the 100000 levels.
        json* innermost = &record;
        for (int depth = 0; depth < 100000; ++depth)
        {
            (*innermost)["kids"] = json::array({json::object()});
            innermost = &(*innermost)["kids"][0];
        }
        // The load has to give up at a depth limit, since recursing through every level could
        // exhaust the stack. The single printed line shows that the error is reported once and not
        // again at each level on the way out.
        EXPECT_FALSE(Loaded(record));
        EXPECT_THAT(printed.lines, ElementsAre("Error: Table nesting is too deep."));

        // A shallow file loads afterwards.
        EXPECT_TRUE(Loaded({{"kids", {json::object()}}}));
    }

    TEST_F(EntitySceneDataTest, KidsMarkedNotToSaveAreLeftOut)
    {
        auto parent = CreatePivot(world);
        // Only the boolean false keeps a kid out of the record. The number 0 is not false here, so
        // "kept" is saved; a plain truth test would drop both kids.
        for (auto [name, save] : {std::pair{"kept", json(0)}, std::pair{"dropped", json(false)}})
        {
            auto kid = CreatePivot(world);
            kid->name = WString(name);
            kid->properties["save"] = orvantis::table(save);
            kid->SetParent(parent);
        }
        const json object = Saved(parent);
        ASSERT_EQ(object["kids"].size(), 1u);
        EXPECT_EQ(object["kids"][0]["name"], "kept");
    }

    TEST_F(EntitySceneDataTest, ScriptPathsLoseTheApplicationFolderOnlyAsAPrefix)
    {
        ASSERT_TRUE(Core::GetLuaState());
        const WString app = AppDir();
        auto pivot = CreatePivot(world);
        // The first path starts with the application folder, the second has it further in. Cutting
        // the folder out wherever it occurs would spoil the second one.
        for (const WString& path : {app + u"/Scripts/door.lua", WString(u"/elsewhere") + app + u"/x.lua"})
        {
            auto component = std::make_shared<LuaComponent>();
            component->path = path;
            pivot->AddComponent(component, false);
        }
        const json object = Saved(pivot);
        ASSERT_EQ(object["scripts"].size(), 2u);
        std::vector<WString> paths;
        for (const json& units : object["scripts"])
        {
            // A script path is saved as an array of numbers, one for each UTF-16 code unit, so the
            // text has to be put together again before it can be compared.
            std::u16string text;
            for (const json& unit : units)
                text.push_back(char16_t(unit.get<unsigned>()));
            paths.push_back(WString(text));
        }
        // The slash after the folder goes as well, which leaves a relative path.
        EXPECT_EQ(paths[0], WString(u"Scripts/door.lua"));
        EXPECT_EQ(paths[1], WString(u"/elsewhere") + app + u"/x.lua");
    }

    TEST_F(EntitySceneDataTest, LuaStateIsKeptAsACopyEvenWhenScriptsAreSkipped)
    {
        auto scene = CreateMap();
        json record = {{"luaState", {{"health", 10}}}, {"scripts", {"missing.lua"}}};
        auto pivot = CreatePivot(world);
        // With this flag no component is made for "missing.lua", but the Lua state is still handed
        // to the scene.
        ASSERT_TRUE(pivot->Load(record, data, scene, 0x40000));
        // Emptying the caller's record shows that the scene has its own copy; a reference into the
        // record would no longer find "health".
        record.clear();
        ASSERT_EQ(scene->luastates.size(), 1u);
        // The scene refers to the entity weakly, so the stored state does not keep the entity
        // alive and the pointer must be locked before use.
        EXPECT_EQ(scene->luastates[0].first.lock(), pivot);
        EXPECT_EQ(scene->luastates[0].second["health"], 10);
        EXPECT_TRUE(pivot->components.empty());
    }

    TEST_F(EntitySceneDataTest, ImportedNodeSettingsApplyOnlyWithTheirExactType)
    {
        // Mass needs a JSON floating-point number: 2 is parsed as an integer and ignored, 2.0 is
        // applied. A color may have three numbers, which gives an alpha of 1, or four. One element
        // of the wrong type rejects the whole color, so [1, "0", 0] leaves white.
        struct Case
        {
            const char* settings;
            float mass;
            Vec4 colour;
        } cases[] = {
            {R"({"mass": 2})", 0.0f, Vec4(1, 1, 1, 1)},
            {R"({"mass": 2.0})", 2.0f, Vec4(1, 1, 1, 1)},
            {R"({"color": [1, 0, 0]})", 0.0f, Vec4(1, 0, 0, 1)},
            {R"({"color": [1, "0", 0]})", 0.0f, Vec4(1, 1, 1, 1)},
            {R"({"color": [0.5, 0.5, 0.5, 0.5]})", 0.0f, Vec4(0.5f, 0.5f, 0.5f, 0.5f)},
        };
        for (const Case& c : cases)
        {
            auto pivot = CreatePivot(world);
            pivot->ApplyProperties(json::parse(c.settings));
            EXPECT_EQ(pivot->GetMass(), c.mass) << c.settings;
            EXPECT_EQ(pivot->GetColor().x, c.colour.x) << c.settings;
            EXPECT_EQ(pivot->GetColor().y, c.colour.y) << c.settings;
            EXPECT_EQ(pivot->GetColor().w, c.colour.w) << c.settings;
        }
        auto pivot = CreatePivot(world);
        pivot->ApplyProperties(json::parse(R"({"hidden": true, "shadows": true, "pickmode": 2, "gravity": false})"));
        EXPECT_TRUE(pivot->GetHidden());
        EXPECT_TRUE(pivot->GetShadows());
        EXPECT_EQ(pivot->GetPickMode(), PICK_COLLIDER);
        EXPECT_FALSE(pivot->GetGravityMode());
    }

    // The integer settings of an imported node written as 1.0 are the integers 1; a fraction that is not zero is no
    // setting and leaves the entity as it was.
    // An imported node's settings apply only with their exact JSON type: an unsigned setting takes an unsigned
    // integer, and a sign or a fraction (even 1.0) leaves the entity as it was.
    TEST_F(EntitySceneDataTest, ImportedNodeUnsignedSettingsTakeOnlyUnsignedIntegers)
    {
        struct Case
        {
            const char* settings;
            bool applies;
        };
        // An untouched pivot supplies the values expected after a refused setting, so the test
        // does not have to name the defaults.
        const auto fresh = CreatePivot(world);
        // The parser stores 1 as unsigned, -1 as signed, and 1.0 and 1e0 as floating point. The
        // last row holds 2^32 plus 1, 3 and 2: cut down to 32 bits these would look like the valid
        // values of the first row, so they must be refused and not truncated.
        const Case cases[] = {
            {R"({"physicsmode": 1, "collisiontype": 3, "pickmode": 2})", true},
            {R"({"physicsmode": 1.0, "collisiontype": 3.0, "pickmode": 2.0})", false},
            {R"({"physicsmode": 1e0, "collisiontype": 3E0, "pickmode": 2.00})", false},
            {R"({"physicsmode": 1.5, "collisiontype": 3.5, "pickmode": 2.5})", false},
            {R"({"physicsmode": -1, "collisiontype": -3, "pickmode": -2})", false},
            {R"({"physicsmode": 4294967297, "collisiontype": 4294967299, "pickmode": 4294967298})", false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.settings);
            auto pivot = CreatePivot(world);
            pivot->ApplyProperties(json::parse(c.settings));
            EXPECT_EQ(pivot->GetPhysicsMode(), c.applies ? PHYSICS_RIGIDBODY : fresh->GetPhysicsMode());
            EXPECT_EQ(pivot->GetCollisionType(), c.applies ? 3 : fresh->GetCollisionType());
            EXPECT_EQ(pivot->GetPickMode(), c.applies ? PICK_COLLIDER : fresh->GetPickMode());
        }
    }

    TEST_F(EntitySceneDataTest, ModelsRecordTheirLimbFlag)
    {
        auto model = CreateModel(world);
        // A model made in code is no limb, so the flag is false. Loading the record has to give a
        // Model and not a plain entity, which the cast checks, and saving that copy has to give
        // the same text.
        json object = Saved(model);
        EXPECT_EQ(object["model"], json({{"islimb", false}}));
        const auto copy = Loaded(object);
        ASSERT_TRUE(std::dynamic_pointer_cast<Model>(copy));
        EXPECT_EQ(Saved(copy).dump(), object.dump());
    }
}
