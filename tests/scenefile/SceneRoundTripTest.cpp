#include "SceneFileSupport.h"

#include "scene/LuaComponent.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

#include <set>
#include <string>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // A scene with every kind of record the format holds: models of one file (shared meshes), brushes and a
    // terrain layer sharing one material without a file, lights, a camera, a pivot hierarchy, a Lua component,
    // one collider made in code shared by two entities, and a built navigation mesh.
    class SceneRoundTripTest : public SceneFileTest
    {
    protected:
        std::shared_ptr<Map> RichScene()
        {
            auto map = CreateMap();
            const auto add = [&](std::shared_ptr<Entity> entity) {
                map->AddEntity(entity);
                return entity;
            };

            auto source = CreateBox(world, 2.0f);
            EXPECT_TRUE(SaveModel(source, Wide(Path("crate.gltf")), SAVE_QUIET));
            source.reset();
            for (float x : {-6.0f, 6.0f})
                add(LoadModel(world, Wide(Path("crate.gltf"))))->SetPosition(x, 1, 0);

            auto stone = CreateMaterial();
            stone->SetColor(0.5f, 0.25f, 0.125f, 1.0f);
            for (float z : {-6.0f, 6.0f})
            {
                auto brush = CreateBoxBrush(world, 1, 2, 3);
                brush->SetMaterial(stone);
                add(brush)->SetPosition(0, 1, z);
            }
            auto terrain = CreateTerrain(world, 64, 64);
            for (int j = 0; j < 64; ++j)
                for (int i = 0; i < 64; ++i)
                    terrain->SetHeight(i, j, float((i * 3 + j) % 16) / 32.0f);
            terrain->AddLayer(stone);
            terrain->SetLayerWeight(0, 4, 5, 0.5f, false);
            add(terrain)->SetPosition(0, -40, 0);

            add(CreatePointLight(world, 12.0f))->SetPosition(1, 5, 1);
            auto spot = CreateSpotLight(world);
            spot->SetConeAngles(30.0f, 10.0f);
            add(spot)->SetRotation(45, 0, 0);
            add(CreateDirectionalLight(world))->SetRotation(35, 20, 0);
            auto camera = CreateCamera(world);
            camera->SetFov(60.0f);
            add(camera)->SetPosition(0, 3, -10);

            auto parent = CreatePivot(world);
            parent->name = u"parent";
            auto child = CreatePivot(world);
            child->SetParent(parent);
            child->SetPosition(1, 2, 3);
            auto grandchild = CreatePivot(world);
            grandchild->SetParent(child);
            add(parent);

            auto shape = CreateBoxCollider(1, 1, 1);
            child->SetCollider(shape);
            grandchild->SetCollider(shape);

            Core::GetLuaState()->script(R"(
                RegisterComponent("RoundTripSpinner", { speed = 1,
                    Save = function(self, properties) properties.speed = self.speed end })
            )");
            const sol::object definition = GetRegisteredComponent(Core::GetMainLuaState(), "RoundTripSpinner");
            auto component = grandchild->AddComponent(definition, false);
            component->name = u"RoundTripSpinner";
            component->SetField("speed", sol::make_object(Core::GetMainLuaState(), 7));

            auto floor = CreateBox(world, 32, 1, 32);
            floor->SetCollider(CreateBoxCollider(32, 1, 32));
            floor->SetPosition(0, -0.5f, 0);
            auto navmesh = CreateNavMesh(world, 20, 2, 2);
            navmesh->Build();
            map->AddNavMesh(navmesh);
            return map;
        }
    };
}

TEST_F(SceneRoundTripTest, SaveLoadSaveGivesTheSameBytes)
{
    const std::string file = Path("level.json");
    {
        auto map = RichScene();
        ASSERT_TRUE(map->Save(Wide(file), SAVE_DEFAULT));
    }
    const std::string first = FileBytes(file);
    const nlohmann::json document = DocumentOf(first);
    const nlohmann::json& scene = document["scene"];
    EXPECT_EQ(scene["materials"].size(), 1u) << "brushes and the terrain share one material record";
    const auto parent = std::find_if(scene["entities"].begin(), scene["entities"].end(),
                                     [](const nlohmann::json& record) { return record.value("name", "") == "parent"; });
    ASSERT_NE(parent, scene["entities"].end());
    const nlohmann::json& child = (*parent)["kids"][0];
    ASSERT_TRUE(child["collider"].is_number());
    EXPECT_EQ(child["collider"], child["kids"][0]["collider"]) << "two entities share one collider record";
    EXPECT_LE(child["collider"].get<size_t>(), scene["colliders"].size());
    ASSERT_TRUE(scene["navmeshes"].is_array());
    EXPECT_GT(scene["navmeshes"][0]["datasize"].get<uint64_t>(), 0u);
    ASSERT_NE(first.find('\0'), std::string::npos);
    EXPECT_EQ((first.size() - first.find('\0') - 1) % 4, 0u) << "the data block is padded to 4 bytes";

    auto loaded = LoadMap(NewWorld(), Wide(file), LOAD_DEFAULT);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->entities.size(), scene["entities"].size());
    ASSERT_EQ(loaded->navmeshes.size(), 1u);
    EXPECT_FALSE(loaded->navmeshes[0]->PlotPath(Vec3(-5, 0, -5), Vec3(5, 0, 5)).empty())
        << "the navigation mesh's tiles came back";
    ASSERT_EQ(loaded->materials.size(), 1u);
    EXPECT_EQ(loaded->materials[0]->GetColor(), Vec4(0.5f, 0.25f, 0.125f, 1.0f));

    ASSERT_TRUE(loaded->Save(Wide(file), SAVE_DEFAULT));
    const std::string second = FileBytes(file);
    EXPECT_EQ(DocumentOf(second), document);
    EXPECT_EQ(second.size(), first.size());
    // Detour keeps the links between polygons inside the tile data, numbered in the order the tiles were added,
    // which a threaded build does not fix; a loaded scene adds them in grid order, so from there on every byte
    // comes back.
    auto third = LoadMap(NewWorld(), Wide(file), LOAD_DEFAULT);
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(third->Save(Wide(file), SAVE_DEFAULT));
    EXPECT_EQ(FileBytes(file), second);
}

namespace
{
    // Every integer of a JSON value written in the float form (3 becomes 3.0), as some exporters write them.
    nlohmann::json WithIntegersAsFloats(const nlohmann::json& value, std::set<std::string>& keys,
                                        const std::string& key = {})
    {
        if (value.is_number_integer())
        {
            keys.insert(key);
            return nlohmann::json(value.get<double>());
        }
        nlohmann::json out = value;
        if (value.is_object())
            for (auto it = value.begin(); it != value.end(); ++it)
                out[it.key()] = WithIntegersAsFloats(it.value(), keys, it.key());
        else if (value.is_array())
            for (size_t n = 0; n < value.size(); ++n)
                out[n] = WithIntegersAsFloats(value[n], keys, key);
        return out;
    }
}

// Whole numbers written as 3.0 are the integers 3 wherever a scene record expects an integer: the scene with every
// integer of its text in the float form loads as the scene itself, and saves the same records again.
TEST_F(SceneRoundTripTest, IntegersWrittenWithAZeroFractionLoadAsThoseIntegers)
{
    const std::string file = Path("level.json"), floats = Path("floats.json");
    {
        auto map = RichScene();
        auto camera = CreateCamera(world);
        camera->SetProjectionMode(PROJECTION_ORTHOGRAPHIC);
        camera->SetClearMode(2);
        map->AddEntity(camera);
        auto mover = CreatePivot(world);
        mover->SetPhysicsMode(PHYSICS_RIGIDBODY);
        mover->SetCollisionType(3);
        mover->SetPickMode(PICK_COLLIDER, false);
        map->AddEntity(mover);
        ASSERT_TRUE(map->Save(Wide(file), SAVE_DEFAULT));
    }
    const std::string bytes = FileBytes(file);
    const size_t end = bytes.find('\0');
    ASSERT_NE(end, std::string::npos);
    std::set<std::string> keys;
    const nlohmann::json rewritten = WithIntegersAsFloats(DocumentOf(bytes.substr(0, end)), keys);
    // The readers this reaches: entity settings, brushes and their faces, terrain size, layers and maps, cameras,
    // colliders, navigation meshes and the data offsets of every record.
    for (const char* key : {"physicsmode", "collisiontype", "pickmode", "vertexcount", "indicecount", "size",
                            "mapping", "projection", "clearmode", "collider", "tilecount", "datasize", "material"})
        EXPECT_EQ(keys.count(key), 1u) << key << " is not in the scene";
    const std::string text = rewritten.dump();
    ASSERT_NE(text.find("\"projection\":1.0"), std::string::npos) << "integers are written as 3.0";
    WriteBytes(floats, text + bytes.substr(end));

    // What a load of the file saves again: its records (less the file's own path) and its data block.
    const auto save = [&](const std::string& path) {
        auto loaded = LoadMap(NewWorld(), Wide(path), LOAD_DEFAULT);
        EXPECT_NE(loaded, nullptr) << path;
        auto stream = CreateBufferStream();
        EXPECT_TRUE(loaded && loaded->Save(stream, SAVE_DEFAULT)) << path;
        const std::string saved = StreamBytes(stream);
        nlohmann::json document = DocumentOf(saved);
        document["scene"].erase("base");
        return std::pair(document, saved.substr(saved.find('\0')));
    };
    const auto plain = save(file), fromfloats = save(floats);
    EXPECT_TRUE(fromfloats.first == plain.first) << "the records differ";
    EXPECT_TRUE(fromfloats.second == plain.second) << "the data blocks differ";
}

// Members that are integers refuse a fraction that is not zero, as any other wrong value: the record, or the
// setting, is left out.
TEST_F(SceneRoundTripTest, IntegerMembersRefuseAFraction)
{
    const auto load = [&](const std::string& entity) {
        auto map = LoadMap(world, StreamOf(R"({"scene": {"entities": [)" + entity + "]}}"), LOAD_DEFAULT);
        EXPECT_NE(map, nullptr) << entity;
        return map && !map->entities.empty() ? map->entities[0] : nullptr;
    };
    EXPECT_EQ(load(R"({"terrain": {"size": [64.5, 64]}})"), nullptr);
    EXPECT_NE(load(R"({"terrain": {"size": [64.0, 64]}})"), nullptr);
    for (const char* projection : {"1.5", "1.0"})
    {
        const auto camera = std::dynamic_pointer_cast<Camera>(
            load(std::string(R"({"camera": {"projection": )") + projection + R"(, "clearmode": 2.5}})"));
        ASSERT_NE(camera, nullptr) << projection;
        EXPECT_EQ(camera->GetProjectionMode() == PROJECTION_ORTHOGRAPHIC, std::string(projection) == "1.0")
            << projection;
        EXPECT_EQ(camera->GetClearMode(), CreateCamera(world)->GetClearMode()) << "2.5 is no clear mode";
    }
}

// A map saves its tables afresh each time: a second save, or a save of a loaded map, holds a record for every
// index its entities use.
TEST_F(SceneRoundTripTest, EverySaveHoldsTheRecordsOfItsIndices)
{
    auto material = CreateMaterial();
    auto map = CreateMap();
    for (int n = 0; n < 2; ++n)
    {
        auto brush = CreateBoxBrush(world);
        brush->SetMaterial(material);
        map->AddEntity(brush);
    }
    for (int round = 0; round < 2; ++round)
    {
        auto stream = CreateBufferStream();
        ASSERT_TRUE(map->Save(stream, SAVE_DEFAULT));
        const nlohmann::json scene = DocumentOf(StreamBytes(stream))["scene"];
        ASSERT_EQ(scene["materials"].size(), 1u) << "round " << round;
        for (const auto& record : scene["entities"])
            EXPECT_EQ(record["brush"]["material"], 1) << "round " << round;
    }
}

// Every record finds its data from the start of the data block, whatever was read before it.
TEST_F(SceneRoundTripTest, DataOffsetsCountFromTheDataBlock)
{
    // Brushes write their vertices and faces into the block; embedded colliders are carried by pivots (a brush's
    // own hull collider is made again from its vertices and is not saved).
    auto map = CreateMap();
    map->AddEntity(CreateBoxBrush(world, 1, 2, 3));
    auto other = CreateBoxBrush(world, 4, 5, 6);
    map->AddEntity(other);
    for (auto collider : {CreateBoxCollider(1, 2, 3), CreateSphereCollider(2.0f)})
    {
        auto holder = CreatePivot(world);
        holder->SetCollider(collider);
        map->AddEntity(holder);
    }
    auto stream = CreateBufferStream();
    ASSERT_TRUE(map->Save(stream, SAVE_DEFAULT));

    // The same file behind a prefix: offsets must not depend on where the file starts in the stream.
    const std::string prefix = "  \n";
    auto shifted = StreamOf(prefix + StreamBytes(stream));
    auto loaded = LoadMap(NewWorld(), shifted, LOAD_DEFAULT);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->entities.size(), 4u);
    ASSERT_EQ(loaded->colliders.size(), 2u);
    EXPECT_EQ(loaded->colliders[0]->shapetype, COLLIDER_BOX);
    EXPECT_EQ(loaded->colliders[1]->shapetype, COLLIDER_SPHERE);
    EXPECT_EQ(loaded->entities[3]->GetCollider(), loaded->colliders[1]);
    auto reloadedbrush = std::dynamic_pointer_cast<Brush>(loaded->entities[1]);
    ASSERT_NE(reloadedbrush, nullptr);
    EXPECT_EQ(reloadedbrush->CountVertices(), other->CountVertices());
}

// An entity's navigation mesh is listed in the scene once, however many entities carry it, and comes back on the
// loaded entities; an entity that asks for the key without a mesh gets null.
TEST_F(SceneRoundTripTest, EntitiesCarryTheirNavigationMeshesThroughTheFile)
{
    const std::string file = Path("paths.json");
    {
        auto map = CreateMap();
        auto listed = CreateNavMesh(world, 10, 1, 1);
        auto carried = CreateNavMesh(world, 10, 1, 1);
        map->AddNavMesh(listed);
        for (const char* name : {"first", "second", "flagged", "plain"})
        {
            auto pivot = CreatePivot(world);
            pivot->name = WString::FromUtf8Lossy(name);
            map->AddEntity(pivot);
        }
        map->entities[0]->navmesh = carried;
        map->entities[1]->navmesh = carried;
        map->entities[2]->navmeshflag = true;
        ASSERT_TRUE(map->Save(Wide(file), SAVE_DEFAULT));
        EXPECT_EQ(map->navmeshes.size(), 2u);
        EXPECT_EQ(double(map->entities[0]->properties["navmesh"]), 1.0) << "the index stays in the properties";
        auto& flagged = map->entities[2]->properties;
        const auto found = flagged.find("navmesh");
        ASSERT_NE(found, flagged.end());
        EXPECT_TRUE(found->second.is_null());
    }
    const nlohmann::json scene = DocumentOf(FileBytes(file))["scene"];
    ASSERT_EQ(scene["navmeshes"].size(), 2u);
    const auto& records = scene["entities"];
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["extras"]["navmesh"], 1);
    EXPECT_EQ(records[1]["extras"]["navmesh"], 1);
    EXPECT_FALSE(records[3].contains("extras"));

    auto loaded = LoadMap(NewWorld(), Wide(file), LOAD_DEFAULT);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->navmeshes.size(), 2u);
    ASSERT_EQ(loaded->entities.size(), 4u);
    EXPECT_EQ(loaded->entities[0]->navmesh, loaded->navmeshes[1]);
    EXPECT_EQ(loaded->entities[1]->navmesh, loaded->navmeshes[1]);
    EXPECT_EQ(loaded->entities[2]->navmesh, nullptr);
    EXPECT_EQ(loaded->entities[3]->navmesh, nullptr);
}
