/*
 * Feeds LoadMap scenes that are broken or unusual and checks what is refused, what is left out and
 * what is kept. The scenes go in as short JSON texts through StreamOf, except where a file's
 * extension or path matters. Outcomes range from no map at all, through a map that lacks the bad
 * record or holds null in its slot, to a setting that keeps its former value. Where a refusal has
 * to be explained, a PrintedLines made before the load collects the output for HasLine to search.
 */
#include "SceneFileSupport.h"

#include "core/Paths.h"
#include "scene/Component.h"
#include "scene/PointLight.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class SceneLoadEdgeTest : public SceneFileTest
    {
    };

    // Builds a scene whose only content is one navigation mesh record, with the members named in
    // changes replaced. An empty object leaves the record as it is.
    std::string NavMeshRecord(const std::string& changes)
    {
        nlohmann::json record = {{"tilecount", {1, 1}}, {"tileresolution", 8}, {"voxelsize", 0.25}, {"height", 10},
                                 {"agentradius", 0.4}, {"agentheight", 1.8}, {"stepheight", 0.5}, {"maxslope", 45},
                                 {"data", 0}, {"datasize", 8}};
        // update overwrites whole members: {"voxelsize": -1} replaces 0.25 and leaves the other
        // nine alone, so each case differs from the base record in what it names.
        record.update(nlohmann::json::parse(changes));
        return R"({"scene": {"entities": [], "navmeshes": [)" + record.dump() + "]}}";
    }

    struct RefusedScene
    {
        const char* what;
        // A std::string and not a C string, since one case holds a zero byte followed by data.
        std::string bytes;
        // The reader says why in an "Error: " line (files that are no scene at all fail without one).
        bool explained;
    };
}

// Files that are not scenes, or whose members are of the wrong type or point outside the file: no map, no crash and
// no exception out of LoadMap.
TEST_F(SceneLoadEdgeTest, BrokenFilesLoadNothing)
{
    // Eight bytes, to match the record's datasize of 8: the data lies inside the block, so the
    // refusal has to come from the content of the tiles.
    const std::string garbage(8, '\xff');
    // 18446744073709551615 is the largest unsigned 64-bit value, so adding any nonzero position to
    // it wraps round to a small number. 1e20 and 1e52 are beyond even that type and must be caught
    // before they are converted.
    const std::vector<RefusedScene> cases = {
        {"empty file", "", false},
        {"not JSON", "scene", false},
        {"an array", "[1, 2]", false},
        {"a text that stops", R"({"scene": {"entities": [)", false},
        {"no entity list", R"({"scene": {}})", false},
        {"entities not an array", R"({"scene": {"entities": 5}})", false},
        {"ambient light of text", R"({"scene": {"entities": [], "ambientlight": ["a", "b", "c"]}})", true},
        {"gravity of text", R"({"scene": {"entities": [], "gravity": [0, "down", 0]}})", true},
        {"navigation data past the end", NavMeshRecord(R"({"data": 99999})"), true},
        {"navigation data size past the end", NavMeshRecord(R"({"datasize": 18446744073709551615})"), true},
        {"too many navigation tiles", NavMeshRecord(R"({"tilecount": [4096, 4096]})"), true},
        {"navigation tile count of text", NavMeshRecord(R"({"tilecount": ["a", 1]})"), true},
        {"navigation resolution of text", NavMeshRecord(R"({"tileresolution": "x"})"), true},
        {"negative voxel size", NavMeshRecord(R"({"voxelsize": -1})"), true},
        {"navigation offset negative", NavMeshRecord(R"({"data": -4})"), true},
        {"navigation tile count beyond any integer", NavMeshRecord(R"({"tilecount": [1e52, 1]})"), true},
        {"navigation resolution beyond any integer", NavMeshRecord(R"({"tileresolution": -1e300})"), true},
        {"navigation offset beyond any integer", NavMeshRecord(R"({"data": 1e52})"), true},
        {"navigation data size beyond any integer", NavMeshRecord(R"({"datasize": 1e20})"), true},
        {"navigation tiles of garbage", NavMeshRecord("{}") + std::string(1, '\0') + garbage, true},
    };
    for (const auto& scene : cases)
    {
        // Made anew for each scene, so an error line from one case cannot satisfy the next.
        PrintedLines printed;
        std::shared_ptr<Map> map;
        // The map is declared outside because the macro takes a statement. An exception would
        // leave it null and the next check would still pass, so both checks are needed.
        EXPECT_NO_THROW(map = LoadMap(world, StreamOf(scene.bytes), LOAD_DEFAULT)) << scene.what;
        EXPECT_EQ(map, nullptr) << scene.what;
        // Cases marked false are not checked for silence; they may print or not.
        if (scene.explained)
        {
            EXPECT_TRUE(HasLine(printed, "Error: ")) << scene.what;
        }
    }
}

// Records that are refused on their own leave the rest of the scene loading.
TEST_F(SceneLoadEdgeTest, BadRecordsAreLeftOutOfAScene)
{
    struct Case
    {
        const char* what;
        const char* entity;
    };
    // Each side of the huge terrain fits an unsigned 32-bit integer, but their product, 1.6e19, is
    // too large for a signed 64-bit one. The brush case asks for data although the text has no
    // data block at all.
    const std::vector<Case> cases = {
        {"terrain size with a fraction", R"({"terrain": {"size": [512.5, 512]}})"},
        {"negative terrain size", R"({"terrain": {"size": [-1, 4]}})"},
        {"huge terrain", R"({"terrain": {"size": [4000000000, 4000000000]}})"},
        {"model file missing", R"({"model": {"path": "no/such/model.gltf"}})"},
        {"brush data outside the block", R"({"brush": {"vertices": 1000000, "vertexcount": 8, "faces": []}})"},
    };
    for (const auto& bad : cases)
    {
        // The bad record comes first, so finding "kept" proves that reading went on after it.
        const std::string text =
            std::string(R"({"scene": {"entities": [)") + bad.entity + R"(, {"name": "kept"}]}})";
        PrintedLines printed;
        auto map = LoadMap(world, StreamOf(text), LOAD_DEFAULT);
        ASSERT_NE(map, nullptr) << bad.what;
        // A refused entity leaves no null in the list, unlike a refused mesh, which keeps its
        // slot.
        ASSERT_EQ(map->entities.size(), 1u) << bad.what;
        EXPECT_EQ(map->entities[0]->name, u"kept") << bad.what;
    }
}

// Integer settings holding numbers that no integer can hold are ignored, never converted into some other value.
TEST_F(SceneLoadEdgeTest, NumbersBeyondAnyIntegerLeaveIntegerSettingsAsTheyWere)
{
    // The first entity holds only numbers out of range, with both signs; the second holds values
    // that do convert, to show that the same settings are read when they can be.
    auto map = LoadMap(world, StreamOf(R"({"scene": {"entities": [
        {"physicsmode": 1e52, "collisiontype": -1e52, "pickmode": 1e300, "collider": 1e52},
        {"physicsmode": 1.0, "collisiontype": 2.75, "pickmode": true}],
        "meshes": [{"polygonVertices": 1e52, "vertices": [], "indices": []}]}})"), LOAD_DEFAULT);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->entities.size(), 2u);
    // A new pivot supplies the default values, so the test does not have to spell them out.
    const auto fresh = CreatePivot(world);
    const auto& huge = map->entities[0];
    EXPECT_EQ(huge->GetPhysicsMode(), 0);
    EXPECT_EQ(huge->GetCollisionType(), fresh->GetCollisionType());
    EXPECT_EQ(huge->GetPickMode(), fresh->GetPickMode());
    EXPECT_EQ(huge->GetCollider(), nullptr);
    const auto& plain = map->entities[1];
    EXPECT_EQ(plain->GetPhysicsMode(), 1);
    EXPECT_EQ(plain->GetCollisionType(), 2) << "a fraction is cut, as before";
    EXPECT_EQ(plain->GetPickMode(), 1) << "true stands for 1";
    // The mesh is refused for its polygonVertices of 1e52 but still takes its place in the list,
    // as null.
    ASSERT_EQ(map->meshes.size(), 1u);
    EXPECT_EQ(map->meshes[0], nullptr);
}

TEST_F(SceneLoadEdgeTest, DocumentsWithoutASceneOrWithoutEntities)
{
    EXPECT_NE(LoadMap(world, StreamOf("{}"), LOAD_DEFAULT), nullptr) << "no \"scene\": an empty scene";
    // The same text fails or loads depending on whether world settings are to be applied: with
    // LOAD_SKIP_ENVIRONMENT, or with no world to apply them to, the missing members do not matter.
    EXPECT_EQ(LoadMap(world, StreamOf(R"({"scene": {}})"), LOAD_DEFAULT), nullptr);
    EXPECT_NE(LoadMap(world, StreamOf(R"({"scene": {}})"), LoadFlags(LOAD_SKIP_ENVIRONMENT)), nullptr);
    EXPECT_NE(LoadMap(nullptr, StreamOf(R"({"scene": {}})"), LOAD_DEFAULT), nullptr) << "no world, no settings";
}

TEST_F(SceneLoadEdgeTest, WorldSettingsTakeOnlyTheShapesTheyExpect)
{
    // The two arrays are one component too long and are treated differently: ambientlight uses its
    // first three values and drops the 9, while gravity is ignored as a whole.
    auto map = LoadMap(world, StreamOf(R"({"scene": {"entities": [], "ambientlight": [0.25, 0.5, 0.75, 9],
        "gravity": [1, 2, 3, 4], "iblintensity": 2.5}})"), LOAD_DEFAULT);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(world->GetAmbientLight(), Vec3(0.25f, 0.5f, 0.75f));
    // A world just made shows what gravity is when nothing has set it.
    EXPECT_EQ(world->GetGravity(), NewWorld()->GetGravity()) << "four gravity components are ignored";
    EXPECT_EQ(world->GetIblIntensity(), 2.5f);
}

TEST_F(SceneLoadEdgeTest, EntityRecordsChooseTheirKind)
{
    // The first record names its kind twice with different ranges, 9 and 3, so the range tells
    // which key was used. The twins share a uuid, yet both stay in the entity list, which
    // therefore has four entries.
    auto map = LoadMap(world, StreamOf(R"({"scene": {"entities": [
        {"pointLight": {"range": [0.1, 9]}, "pointlight": {"range": [0.1, 3]}},
        {"uuid": "twin", "name": "first"},
        {"uuid": "twin", "name": "second"},
        {"camera": {}}]}})"), LOAD_DEFAULT);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->entities.size(), 4u);
    auto light = std::dynamic_pointer_cast<PointLight>(map->entities[0]);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetRange().y, 9.0f) << "the camel-case key wins";
    // Asserted before the lookup, because operator[] on a standard map adds an empty entry for a
    // missing key. The later twin has replaced the earlier one.
    ASSERT_EQ(map->uuidmap.count("twin"), 1u);
    EXPECT_EQ(map->uuidmap["twin"]->name, u"second");
    EXPECT_NE(std::dynamic_pointer_cast<Camera>(map->entities[3]), nullptr);
}

// Mesh indices count from 1, so GetMesh(2) is meshes[1]. Dropping the refused mesh instead of
// storing null would shift every index after it.
TEST_F(SceneLoadEdgeTest, AMeshOfAnUnknownPrimitiveKeepsItsSlot)
{
    auto map = LoadMap(world, StreamOf(R"({"scene": {"entities": [], "meshes": [
        {"polygonVertices": 5, "vertices": [], "indices": []},
        {"polygonVertices": 2, "vertices": [], "indices": []}]}})"), LOAD_DEFAULT);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->meshes.size(), 2u);
    EXPECT_EQ(map->meshes[0], nullptr);
    ASSERT_NE(map->meshes[1], nullptr);
    EXPECT_EQ(map->GetMesh(2), map->meshes[1]);
}

// Components come from the Lua classes registered under their names; every component starts only after every
// component of the scene was loaded.
TEST_F(SceneLoadEdgeTest, ComponentsStartAfterEveryComponentLoaded)
{
    // The engine's shared Lua state, where LoadMap looks up components, and not a state local to
    // the test. What the script defines there outlives the test unless it is cleared.
    sol::state& lua = *Core::GetLuaState();
    // Load and Start each append to one global table, so the table records the order of calls
    // across both entities.
    lua.script(R"(
        edgeorder = {}
        RegisterComponent("EdgeProbe", {
            Load = function(self, properties) edgeorder[#edgeorder + 1] = "load " .. tostring(properties.tag) end,
            Start = function(self) edgeorder[#edgeorder + 1] = "start" end })
    )");
    auto map = LoadMap(world, StreamOf(R"({"scene": {"entities": [
        {"components": {"EdgeProbe": {"tag": 1}, "NoSuchComponent": {}}},
        {"components": {"EdgeProbe": {"tag": 2}}}]}})"), LOAD_DEFAULT);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->entities[0]->components.size(), 1u) << "the unknown name is skipped";
    EXPECT_EQ(map->entities[0]->components[0]->name, u"EdgeProbe");
    const std::string order = lua.script("return table.concat(edgeorder, ',')").get<std::string>();
    // Starting each component right after its own load would give "load 1,start,load 2,start".
    EXPECT_EQ(order, "load 1,load 2,start,start");
    // The map goes first, while the table its component's functions write to still exists; then
    // the global is cleared for later tests.
    map.reset();
    lua.script("edgeorder = nil");
}

TEST_F(SceneLoadEdgeTest, EarlierFormatExtensionsGoToTheImporterInAnyCase)
{
    // Both files hold the same valid scene text, so only the extension can make one fail and the
    // other load. The upper-case spelling checks that case does not matter.
    WriteBytes(Path("old.PFB"), R"({"scene": {"entities": []}})");
    WriteBytes(Path("new"), R"({"scene": {"entities": []}})");
    PrintedLines printed;
    EXPECT_EQ(LoadMap(world, Wide(Path("old.PFB")), LOAD_DEFAULT), nullptr) << "a JSON text is no earlier-format file";
    EXPECT_TRUE(HasLine(printed, "Error: Failed to load scene \""));
    auto plain = LoadMap(world, Wide(Path("new")), LOAD_DEFAULT);
    ASSERT_NE(plain, nullptr) << "no extension: a JSON scene";
    // The map keeps the resolved form of the path, not the text it was given.
    EXPECT_EQ(plain->path, RealPath(Wide(Path("new"))));
    EXPECT_EQ(LoadMap(world, Wide(Path("missing.json")), LOAD_DEFAULT), nullptr);
    // The wording differs from the message checked above ("map", not "scene"), so the earlier line
    // in the same PrintedLines cannot satisfy this check.
    EXPECT_TRUE(HasLine(printed, "Error: Failed to load map \""));
}
