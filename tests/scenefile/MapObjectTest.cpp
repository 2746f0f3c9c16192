/*
 * Exercises the Map object from C++ and from Lua: listing entities and navigation meshes, saving,
 * loading, and re-applying a file to entities already loaded. The tests build entities, save the
 * map and then either parse the written JSON text or load it into another world and compare. A
 * stream stands at its end after a save, so it must be rewound before it is read: StreamBytes does
 * this for the C++ tests, while the Lua script calls Seek itself.
 */
#include "SceneFileSupport.h"

#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Adds nothing to the base fixture. TEST_F takes the suite name from the class, so the empty
    // subclass gives these tests a suite of their own.
    class MapObjectTest : public SceneFileTest
    {
    };
}

TEST_F(MapObjectTest, EntityListAndWalkOrder)
{
    auto map = CreateMap();
    // The tree is a with kids a1 and a2, and a1 with kid a1a; b and c stand alone. Only a, b and c
    // are put in the map, so the others can be reached only by walking kids.
    auto a = CreatePivot(world), a1 = CreatePivot(world), a1a = CreatePivot(world), a2 = CreatePivot(world);
    auto b = CreatePivot(world), c = CreatePivot(world);
    a1->SetParent(a);
    a1a->SetParent(a1);
    a2->SetParent(a);
    EXPECT_EQ(map->AddEntity(a), 0);
    EXPECT_EQ(map->AddEntity(b), 1);
    EXPECT_EQ(map->AddEntity(c), 2);
    // AddEntity returns the entity's index in the list, and for one already listed the index it
    // has: 2 again, not 3.
    EXPECT_EQ(map->AddEntity(c), 2) << "already listed";
    map->RemoveEntity(a1);
    EXPECT_EQ(map->entities.size(), 3u) << "not listed: nothing changes";
    map->RemoveEntity(c);
    // The walk is depth first, each parent before its kids: a1a comes before a2, where a
    // level-by-level walk would give a, a1, a2, a1a.
    EXPECT_EQ(map->GetAllEntities(), (std::vector<std::shared_ptr<Entity>>{a, a1, a1a, a2, b}));

    auto navmesh = CreateNavMesh(world, 10, 1, 1);
    EXPECT_EQ(map->AddNavMesh(navmesh), 0);
    // Unlike AddEntity, a repeated AddNavMesh does not return the earlier index: the same mesh
    // gives 0 and then 1.
    EXPECT_EQ(map->AddNavMesh(navmesh), 1);
}

TEST_F(MapObjectTest, AnEmptyMapSavesAnEmptySceneWithoutData)
{
    auto stream = CreateBufferStream();
    ASSERT_TRUE(CreateMap()->Save(stream, SAVE_DEFAULT));
    const std::string bytes = StreamBytes(stream);
    // A zero byte separates the JSON text from the data block, so finding none means the text is
    // the whole output.
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    const nlohmann::json scene = DocumentOf(bytes)["scene"];
    // Two members, both named below, leave no room for empty tables of materials or meshes, nor
    // for world settings.
    EXPECT_EQ(scene.size(), 2u);
    EXPECT_EQ(scene["entities"], nlohmann::json::array());
    EXPECT_TRUE(scene.contains("base"));
}

// A top-level entity later parented to another one is written once, inside its parent; entities of no world write
// no world settings.
TEST_F(MapObjectTest, ParentedEntitiesAreWrittenByTheirParent)
{
    auto map = CreateMap();
    auto parent = CreatePivot(nullptr), kid = CreatePivot(nullptr);
    map->AddEntity(parent);
    map->AddEntity(kid);
    // Parented only after both were added, so kid is in the map's own list and in its parent's
    // kids when the map is saved.
    kid->SetParent(parent);
    auto stream = CreateBufferStream();
    ASSERT_TRUE(map->Save(stream, SAVE_DEFAULT));
    const nlohmann::json scene = DocumentOf(StreamBytes(stream))["scene"];
    ASSERT_EQ(scene["entities"].size(), 1u);
    EXPECT_EQ(scene["entities"][0]["kids"].size(), 1u);
    EXPECT_FALSE(scene.contains("ambientlight"));
    EXPECT_FALSE(scene.contains("skybox"));
}

// Reload re-applies a file to the entities already loaded, matching them by uuid; entities the file does not name
// stay as they are.
TEST_F(MapObjectTest, ReloadMatchesEntitiesByUuid)
{
    auto original = CreateMap();
    auto moved = CreatePivot(world), untouched = CreatePivot(world), kid = CreatePivot(world);
    kid->SetParent(moved);
    original->AddEntity(moved);
    original->AddEntity(untouched);
    const std::string file = Path("scene.json");
    ASSERT_TRUE(original->Save(Wide(file), SAVE_DEFAULT));

    // Loaded into a second world, so the loaded entities are separate objects that share only
    // their uuids with the originals.
    auto map = LoadMap(NewWorld(), Wide(file), LOAD_DEFAULT);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->entities.size(), 2u);
    // These pointers are taken before Reload so that identity, and not just equal values, can be
    // checked afterwards.
    const auto loadedmoved = map->entities[0], loadeduntouched = map->entities[1];
    const auto loadedkid = loadedmoved->kids.at(0);

    // The originals move after the first save, so the second save holds new positions under the
    // uuids the loaded entities already have.
    moved->SetPosition(5, 6, 7);
    kid->SetPosition(1, 1, 1);
    untouched->SetPosition(9, 9, 9);
    nlohmann::json document = DocumentOf(FileBytes(file));
    auto changed = CreateMap();
    changed->AddEntity(moved);
    changed->AddEntity(untouched);
    auto stream = CreateBufferStream();
    ASSERT_TRUE(changed->Save(stream, SAVE_DEFAULT));
    nlohmann::json edited = DocumentOf(StreamBytes(stream));
    // Index 1 is untouched, the second one added. Its record still says 9, 9, 9, but without a
    // uuid nothing links it to the loaded entity, which stays at the origin.
    edited["scene"]["entities"][1].erase("uuid");
    const std::string text = edited.dump();

    // Counts kids as well, so an equal number after Reload shows that none was added or dropped at
    // any depth.
    const size_t entitiesbefore = map->GetAllEntities().size();
    ASSERT_TRUE(map->Reload(StreamOf(text), LOAD_DEFAULT));
    EXPECT_EQ(loadedmoved->GetPosition(), Vec3(5, 6, 7));
    EXPECT_EQ(loadedmoved->kids.at(0), loadedkid) << "the kid is matched, not made again";
    // Compared with the original kid instead of written numbers, as the kid's position may depend
    // on its parent's.
    EXPECT_EQ(loadedkid->GetPosition(), moved->kids[0]->GetPosition());
    EXPECT_EQ(loadeduntouched->GetPosition(), Vec3(0, 0, 0)) << "its record lost its uuid";
    EXPECT_EQ(map->GetAllEntities().size(), entitiesbefore);
    // A file that cannot be opened and a JSON text that is not an object both make Reload return
    // false.
    EXPECT_FALSE(map->Reload(Wide(Path("missing.json")), LOAD_DEFAULT));
    EXPECT_FALSE(map->Reload(StreamOf("[]"), LOAD_DEFAULT));
}

TEST_F(MapObjectTest, LuaMapClassSavesReloadsAndLoads)
{
    sol::state lua;
    lua.open_libraries();
    Core::InitLuaBindings(&lua);
    lua.set("world", world);
    lua.set("file", Path("lua.json"));
    lua.set("copy", Path("copy.json"));
    // The cast to Stream matters: sol picks the Lua bindings by the static C++ type of the value
    // it is given.
    lua.set("one", std::shared_ptr<Stream>(CreateBufferStream()));
    lua.set("two", std::shared_ptr<Stream>(CreateBufferStream()));
    // Each call is tried with and without its flags argument. After Save both streams stand at
    // their end, hence the two Seek calls; the first Reload of one reads it to the end, so the
    // second, without a Seek, must fail.
    lua.script(R"(
        local map = MapClass.new()
        assert(#map.entities == 0)
        assert(map:Save(file))
        assert(map:Save(copy, 0))
        assert(map:Save(one))
        assert(map:Save(two, 0))
        assert(map:Reload(file))
        assert(map:Reload(file, 0))
        one:Seek(0)
        two:Seek(0)
        assert(map:Reload(one))
        assert(map:Reload(two, 0))
        assert(not map:Reload(one, 0), "nothing is left to read")
        local loaded = LoadMap(world, file)
        assert(loaded ~= nil and #loaded.entities == 0)
        assert(LoadMap(world, file .. ".missing") == nil)
    )");
}

// A script puts entities it made into a map of its own, by index or with a whole table, saves it and loads the file
// into a fresh world: the entities come back with their kids, places and colours.
TEST_F(MapObjectTest, LuaScriptFillsAMapWithEntitiesItMadeAndLoadsItBack)
{
    sol::state lua;
    lua.open_libraries();
    Core::InitLuaBindings(&lua);
    lua.set("world", world);
    // The world the file is loaded into, kept apart from the one the script builds in, so the last
    // assert can tell where the loaded entities went.
    lua.set("other", NewWorld());
    lua.set("file", Path("made.json"));
    // Assigning to map.entities, by index or as a whole table, must reach the C++ list and not a
    // copy, which the length checks confirm. The kid sits at 0, 5, 0 relative to a pivot at -4, 0,
    // 0, so its global position after loading is -4, 5, 0.
    lua.script(R"(
        local map = CreateMap()
        assert(#map.entities == 0)
        local box = CreateBox(world, 2)
        box:SetPosition(1, 2, 3)
        box:SetColor(1, 0, 0)
        local pivot = CreatePivot(world)
        pivot:SetPosition(-4, 0, 0)
        local kid = CreatePivot(world)
        kid:SetParent(pivot)
        kid:SetPosition(0, 5, 0, false)
        map.entities[#map.entities + 1] = box
        assert(#map.entities == 1 and map.entities[1] == box)
        map.entities = {box, pivot}
        assert(#map.entities == 2)
        assert(map:Save(file))

        local loaded = LoadMap(other, file)
        assert(loaded ~= nil, "the file loads")
        assert(#loaded.entities == 2, "two top-level entities, got " .. #loaded.entities)
        local first, second = loaded.entities[1], loaded.entities[2]
        assert(first:GetPosition() == Vec3(1, 2, 3))
        assert(first:GetColor() == Vec4(1, 0, 0, 1))
        assert(second:GetPosition() == Vec3(-4, 0, 0))
        assert(#second.kids == 1 and second.kids[1]:GetPosition(true) == Vec3(-4, 5, 0))
        assert(first:GetWorld() == other)
    )");
}
