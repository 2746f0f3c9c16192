// Map: reading a JSON scene into a world.
#include "scenefile/Map.h"

#include "assets/Package.h"
#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/JsonText.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "physics/Collider.h"
#include "scene/Brush.h"
#include "scene/Camera.h"
#include "scene/Component.h"
#include "scene/DirectionalLight.h"
#include "scene/Entity.h"
#include "scene/LuaComponent.h"
#include "scene/Mesh.h"
#include "scene/ModelBase.h"
#include "scene/Model.h"
#include "scene/Pivot.h"
#include "scene/PointLight.h"
#include "scene/Probe.h"
#include "scene/SpotLight.h"
#include "scene/Sprite.h"
#include "scene/BoxLight.h"
#include "scene/Terrain.h"
#include "scene/World.h"
#include "scenefile/LegacyScene.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"
#include "scripting/table.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace Vornek
{
    namespace
    {
        // A member of the object the entity was loaded from; empty when it has none or was never loaded.
        orvantis::table* LoadedMember(Entity& entity, const char* key)
        {
            // The result points into the entity's own load record, so it is good only while that
            // record stays unchanged.
            orvantis::table& record = entity.loadrecord;
            if (!record.is_object())
                return nullptr;
            const auto found = record.find(key);
            return found == record.end() ? nullptr : &found->second;
        }

        // The flag with which the texture loaders read an environment map.
        constexpr LoadFlags EnvironmentTextureFlag = LoadFlags(0x20000);
        // The largest terrain side a scene may ask for.
        constexpr uint64_t LargestTerrainSide = 16384;

        // Pairs a member of the scene object with the number SetEnvironmentMap expects for it.
        struct EnvironmentKey
        {
            const char* key;
            int kind;
        };
        constexpr EnvironmentKey EnvironmentKeys[] = {{"skybox", 0}, {"specularreflection", 2}, {"diffusereflection", 1}};

        // Looks a member up without creating it and without throwing when the value is not an
        // object, so lookups on unchecked input can be chained. The pointer refers into the
        // document and must not outlive it.
        const nlohmann::json* Member(const nlohmann::json& object, const char* key)
        {
            if (!object.is_object())
                return nullptr;
            const auto found = object.find(key);
            return found == object.end() ? nullptr : &*found;
        }

        bool IsObjectMember(const nlohmann::json& object, const char* key)
        {
            const auto* member = Member(object, key);
            return member && member->is_object();
        }

        // Gives an empty pointer when the member or its path is missing or not text.
        // ReadWorldSettings passes that on, so a scene without the key sets an empty map for that
        // kind.
        std::shared_ptr<Texture> LoadEnvironmentTexture(const nlohmann::json& scene, const char* key)
        {
            const auto* record = Member(scene, key);
            const auto* path = record ? Member(*record, "path") : nullptr;
            if (!path || !path->is_string())
                return nullptr;
            const WString file = WString::FromUtf8Lossy(path->get<std::string>());
            if (const auto* package = Member(*record, "package"); package && package->is_string())
            {
                // Once a package is named, the path is looked up only inside it; there is no
                // second try on disk.
                const auto archive = LoadPackage(WString::FromUtf8Lossy(package->get<std::string>()), LOAD_DEFAULT);
                const auto stream = archive ? archive->ReadFile(file) : nullptr;
                return stream ? LoadTexture(stream, LOAD_DEFAULT) : nullptr;
            }
            return LoadTexture(file, EnvironmentTextureFlag);
        }

        // The first kind found decides, so the order of the tests matters for a record with
        // several. The result is empty when a named model does not load or a terrain has no usable
        // size.
        std::shared_ptr<Entity> CreateOfKind(const std::shared_ptr<World>& world, const nlohmann::json& record,
                                             LoadFlags flags, bool& refused)
        {
            if (const auto* model = Member(record, "model"); model && model->is_object())
            {
                const auto* path = Member(*model, "path");
                // A model record without a path still makes an entity, just an empty model.
                if (!path || !path->is_string())
                    return CreateModel(world);
                auto loaded = LoadModel(world, WString::FromUtf8Lossy(path->get<std::string>()), flags);
                refused = !loaded;
                return loaded;
            }
            if (IsObjectMember(record, "camera"))
                return CreateCamera(world, PROJECTION_PERSPECTIVE);
            if (IsObjectMember(record, "boxlight"))
                return CreateBoxLight(world);
            if (IsObjectMember(record, "spotlight"))
                return CreateSpotLight(world);
            if (IsObjectMember(record, "directionallight"))
                return CreateDirectionalLight(world);
            if (IsObjectMember(record, "pointlight"))
                return CreatePointLight(world, 5.0f);
            if (IsObjectMember(record, "brush"))
                return CreateBrush(world);
            if (IsObjectMember(record, "probe"))
                return CreateProbe(world);
            if (const auto* terrain = Member(record, "terrain"); terrain && terrain->is_object())
            {
                const auto* size = Member(*terrain, "size");
                // Reads through size without a check, so it may run only when pair holds.
                const auto side = [&](size_t axis) {
                    return Core::JsonWholeNumber((*size)[axis], 0, int64_t(LargestTerrainSide));
                };
                const bool pair = size && size->is_array() && size->size() == 2;
                const auto width = pair ? side(0) : std::nullopt, height = pair ? side(1) : std::nullopt;
                // Both sides must be whole numbers from 0 to 16384: [1024, 1024] is accepted,
                // while [1024, 20000] or a list of three ends in a refusal.
                if (!width || !height)
                {
                    refused = true;
                    return nullptr;
                }
                return CreateTerrain(world, int(*width), int(*height));
            }
            if (const auto* sprite = Member(record, "sprite"); sprite && sprite->is_object())
                return LoadSpriteRecord(world, *sprite);
            // A record that names none of the kinds above becomes a plain pivot, so its place in
            // the tree is kept.
            return CreatePivot(world);
        }

        // Anything the readers below throw (the JSON library's type errors, a stream read past its end) ends the
        // load with an error line instead of reaching the caller.
        template <typename Result>
        Result Guarded(const std::function<Result()>& work)
        {
            try
            {
                return work();
            }
            catch (const std::exception& error)
            {
                Print("Error: " + String(error.what()));
                // The default value is the failure callers test for: false, or an empty pointer.
                return Result();
            }
        }
    }

    // Either finds the entity the map already has under the record's uuid or creates one, then
    // lets it read its own record. An empty result means this record gave no entity; Map::Load
    // passes over it and carries on with the next.
    std::shared_ptr<Entity> LoadEntity(std::shared_ptr<World> world, nlohmann::json& record,
                                       std::shared_ptr<Stream> stream, std::shared_ptr<Map> map, LoadFlags flags)
    {
        if (!record.is_object())
            return nullptr;
        const auto* uuid = Member(record, "uuid");
        std::shared_ptr<Entity> entity;
        if ((flags & LOAD_MATCH_UUID) != 0)
        {
            // Matching never creates an entity: a record without a text uuid, or with one the map
            // does not know, gives nothing.
            if (!uuid || !uuid->is_string() || !map)
                return nullptr;
            const auto found = map->uuidmap.find(String(uuid->get<std::string>()));
            if (found == map->uuidmap.end())
                return nullptr;
            entity = found->second;
        }
        else
        {
            // Light records may also use mixed-case keys. "pointLight" is copied to "pointlight",
            // the spelling CreateOfKind tests for, and the old key stays.
            for (const char* key : {"directionalLight", "pointLight", "spotLight", "boxLight"})
                if (IsObjectMember(record, key))
                {
                    std::string lower = key;
                    std::transform(lower.begin(), lower.end(), lower.begin(),
                                   [](unsigned char c) { return char(std::tolower(c)); });
                    // The uuid pointer taken above survives this insertion, because the JSON
                    // library keeps object members in a std::map by default and its nodes do not
                    // move.
                    record[lower] = record[key];
                }
            bool refused = false;
            entity = CreateOfKind(world, record, flags, refused);
            if (!entity)
                return nullptr;
            if (uuid && uuid->is_string())
            {
                const String text(uuid->get<std::string>());
                // The uuid is set and listed before the entity reads its record, so the entity can
                // already be found in uuidmap during that read.
                entity->SetUuid(text);
                if (map)
                    map->uuidmap[text] = entity;
            }
        }
        // Data offsets count from the start of the block, and the previous record may have left
        // the stream elsewhere.
        if (map && stream)
            stream->Seek(map->datastart);
        if (!entity->Load(record, stream, map, flags))
            return nullptr;
        return entity;
    }

    // Applies light, environment, reflection strength and gravity to the world. False means the
    // scene has no entity array, which ends the load; by then the ambient light and environment
    // maps have already been set.
    bool Map::ReadWorldSettings(World& world, nlohmann::json& scene)
    {
        // Further numbers after the third are ignored here, while gravity must have exactly three.
        // An element that is not a number makes the library throw, which LoadMap turns into a
        // failed load.
        if (const auto* light = Member(scene, "ambientlight"); light && light->is_array() && light->size() >= 3)
            world.SetAmbientLight((*light)[0].get<float>(), (*light)[1].get<float>(), (*light)[2].get<float>());
        for (const auto& [key, kind] : EnvironmentKeys)
            world.SetEnvironmentMap(LoadEnvironmentTexture(scene, key), kind);
        const auto* list = Member(scene, "entities");
        if (!list || !list->is_array())
            return false;
        if (const auto* ibl = Member(scene, "iblintensity"); ibl && ibl->is_number())
            world.SetIblIntensity(ibl->get<float>());
        if (const auto* gravity = Member(scene, "gravity"); gravity && gravity->is_array() && gravity->size() == 3)
            world.SetGravity((*gravity)[0].get<float>(), (*gravity)[1].get<float>(), (*gravity)[2].get<float>());
        return true;
    }

    // Adds one entry per record, empty when the record fails, so that indices in the file keep
    // their meaning: if the second of three materials fails, the third is still number 3. Entries
    // are appended, so the tables must be empty when this starts, as they are in the new map
    // LoadMap makes.
    void Map::ReadTables(nlohmann::json& scene, const std::shared_ptr<Stream>& stream, LoadFlags flags)
    {
        // Every table's records find their data from the start of the data block.
        const auto rewind = [&] {
            if (stream)
                stream->Seek(datastart);
        };
        if (auto* list = scene.is_object() && scene.contains("materials") ? &scene["materials"] : nullptr;
            list && list->is_array())
            for (nlohmann::json& element : *list)
            {
                rewind();
                auto material = CreateMaterial();
                materials.push_back(material->ReadJson(element, stream, flags, WString()) ? material : nullptr);
            }
        if (auto* list = scene.contains("meshes") ? &scene["meshes"] : nullptr; list && list->is_array())
            for (nlohmann::json& element : *list)
            {
                const auto* vertices = Member(element, "polygonVertices");
                // Without the member a mesh is taken as triangles. A number that does not convert
                // to an integer becomes 0 and fails the range test below, leaving an empty entry.
                const int64_t primitive = vertices && vertices->is_number() ? Core::JsonInteger(*vertices).value_or(0) : 3;
                std::shared_ptr<Mesh> mesh;
                if (primitive >= 1 && primitive <= 4)
                {
                    rewind();
                    mesh = CreateMesh(MeshPrimitives(primitive), {}, {});
                    // The mesh gets this map, whose material table is already complete at this
                    // point; the colliders are not read yet.
                    if (!mesh->Load(element, stream, std::static_pointer_cast<Map>(shared_from_this())))
                        mesh.reset();
                }
                meshes.push_back(mesh);
            }
        if (auto* list = scene.contains("colliders") ? &scene["colliders"] : nullptr; list && list->is_array())
            for (nlohmann::json& element : *list)
            {
                rewind();
                auto collider = std::make_shared<Collider>();
                // The collider reads itself from a "collider" member, so a copy of the record is
                // wrapped in an object with just that one.
                nlohmann::json root = {{"collider", element}};
                colliders.push_back(collider->ReadJson(root, stream, flags) ? collider : nullptr);
            }
    }

    // Components are made from the Lua classes registered under their names (adding one hooks its entity up for
    // updates and collisions); a name no class has is skipped.
    void Map::MakeComponents(const std::vector<std::shared_ptr<Entity>>& all)
    {
        lua_State* lua = Core::GetMainLuaState();
        for (const auto& entity : all)
        {
            orvantis::table* found = LoadedMember(*entity, "components");
            if (!found || !found->is_object())
                continue;
            for (const auto& [key, value] : *found)
            {
                const std::string name(key);
                // With no Lua state the definition stays empty and fails the table test, so no
                // components are made.
                const sol::object definition = lua ? GetRegisteredComponent(lua, name) : sol::object();
                if (definition.get_type() != sol::type::table)
                    continue;
                auto component = entity->AddComponent(definition, false);
                // The name ties the component to its values: Load and Reload both look them up in
                // the record by it.
                component->name = WString::FromUtf8Lossy(name);
            }
        }
    }

    // Runs in stages that depend on each other: world settings, navigation meshes, resource
    // tables, entities, then components. Components are all created first, then all loaded, then
    // all started, so one that looks for another while loading or starting finds it already made.
    bool Map::Load(std::shared_ptr<World> world, nlohmann::json& scenedocument, std::shared_ptr<Stream> stream,
                   LoadFlags flags)
    {
        // The stream stands behind the JSON text here, so its position is where the data block
        // begins. This must be noted before anything else moves the stream.
        datastart = stream ? stream->GetPosition() : 0;
        auto self = std::static_pointer_cast<Map>(shared_from_this());
        if (IsObjectMember(scenedocument, "scene"))
        {
            nlohmann::json& scene = scenedocument["scene"];
            // With the skip flag or without a world, the settings are left alone, and the test for
            // an entity array inside ReadWorldSettings does not run either.
            if ((flags & LOAD_SKIP_ENVIRONMENT) == 0 && world && !ReadWorldSettings(*world, scene))
                return false;
            if (stream && !ReadNavMeshes(world, scene, stream))
                return false;
            if (const auto* values = Member(scene, "extras"); values && values->is_object())
                extras = *values;
            // Tables come before entities because entity records refer to their resources by index
            // into them.
            ReadTables(scene, stream, flags);
            if (auto* list = scene.contains("entities") ? &scene["entities"] : nullptr; list && list->is_array())
                for (nlohmann::json& element : *list)
                    if (auto entity = LoadEntity(world, element, stream, self, flags))
                        entities.push_back(entity);
            FinishWalk();
        }
        // Taken after the top-level entities have loaded, so kids get their components as well.
        const auto all = GetAllEntities();
        MakeComponents(all);
        for (const auto& entity : all)
        {
            orvantis::table* found = LoadedMember(*entity, "components");
            for (const auto& component : entity->components)
            {
                // A component without stored values is still loaded, with an empty table.
                orvantis::table values;
                if (found && found->is_object())
                    if (const auto member = found->find(component->name.ToUtf8String()); member != found->end())
                        values = member->second;
                component->Load(values, stream, self, flags);
            }
        }
        // Entities are made static only after their components have loaded, and before the first
        // component starts.
        if ((flags & LOAD_SKIP_STATIC) == 0)
            for (const auto& entity : all)
                if (const orvantis::table* found = LoadedMember(*entity, "static");
                    found && found->is_boolean() && bool(*found))
                    entity->Staticize(false);
        for (const auto& entity : all)
            for (const auto& component : std::vector(entity->components))
                component->Start();
        return true;
    }

    std::shared_ptr<Map> LoadMap(std::shared_ptr<World> world, std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        if (!stream)
            return nullptr;
        // The return type is spelled out because the lambda returns both nullptr and a map.
        return Guarded<std::shared_ptr<Map>>([&]() -> std::shared_ptr<Map> {
            auto map = CreateMap();
            // The document is kept in the map, so the records that Load hands out by reference
            // live as long as the map does.
            map->document = LoadJson(stream);
            if (!map->document.is_object() || !map->Load(world, map->document, stream, flags))
                return nullptr;
            return map;
        });
    }

    std::shared_ptr<Map> LoadMap(std::shared_ptr<World> world, const WString& path, LoadFlags flags)
    {
        const WString absolute = RealPath(path);
        // Only for messages: a file below the current folder is shown by its relative path, while
        // loading uses the full one.
        const WString shown = absolute.Replace(CurrentDir() + u"/", u"");
        Print("Loading map \"" + shown + "\"");
        const auto stream = ReadFile(absolute, 0);
        if (!stream)
        {
            Print("Error: Failed to load map \"" + shown + "\"");
            return nullptr;
        }
        // Lower-casing sends "LEVEL.MAP" to the legacy importer too.
        const WString extension = ExtractExt(absolute).Lower();
        if (extension == u"map" || extension == u"pfb")
        {
            auto scene = std::make_shared<LegacyScene>();
            // Path and prefab mark are set before Load so they are in place while the scene is
            // read. A JSON map gets its path only after loading, and the path is still empty
            // during its Load.
            scene->path = absolute;
            scene->prefab = extension == u"pfb";
            const bool loaded = Guarded<bool>([&] { return scene->Load(stream, world, flags, absolute.ToUtf8String()); });
            if (!loaded)
            {
                Print("Error: Failed to load scene \"" + shown + "\"");
                return nullptr;
            }
            return scene;
        }
        auto map = LoadMap(world, stream, flags);
        if (map)
            map->path = absolute;
        return map;
    }

    // Applies the records to top-level entities the map already holds. Records without a match are
    // skipped, entities without a record stay as they are, and world settings and resource tables
    // are not read again. The first entity or component that fails ends the reload with false, and
    // the entities handled before it keep their new values.
    bool Map::Reload(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        if (!stream)
            return false;
        return Guarded<bool>([&] {
            nlohmann::json reloaded = LoadJson(stream);
            const auto* scene = Member(reloaded, "scene");
            const auto* list = scene ? Member(*scene, "entities") : nullptr;
            if (!list || !list->is_array())
                return false;
            // A stream already at its end has no data block behind the JSON, so the base falls
            // back to 0.
            const uint64_t base = stream->Eof() ? 0 : stream->GetPosition();
            // Kids read their data from datastart: for the length of the reload that is this file's data block.
            struct Rebase
            {
                uint64_t& start;
                uint64_t saved;
                // Restoring in the destructor covers every way out, including the early returns
                // and an exception caught by Guarded.
                ~Rebase() { start = saved; }
            } rebase{datastart, datastart};
            datastart = base;
            auto self = std::static_pointer_cast<Map>(shared_from_this());
            for (nlohmann::json& element : reloaded["scene"]["entities"])
            {
                const auto* uuid = Member(element, "uuid");
                if (!uuid || !uuid->is_string() || uuid->get<std::string>().empty())
                    continue;
                const String text(uuid->get<std::string>());
                const auto found = std::find_if(entities.begin(), entities.end(),
                                                [&](const auto& entity) { return entity->GetUuid() == text; });
                if (found == entities.end())
                    continue;
                // A copy of the pointer, not the iterator, keeps the entity valid even if loading
                // changes the entity list.
                const auto entity = *found;
                stream->Seek(base);
                // The added flag makes LoadEntity calls that receive these flags look up existing
                // entities by uuid instead of creating new ones.
                if (!entity->Load(element, stream, self, LoadFlags(flags | LOAD_MATCH_UUID)))
                    return false;
                const auto* components = Member(element, "components");
                if (!components || !components->is_object())
                    continue;
                // Only components the entity already has get new values; none are created or
                // started here. The list is copied in case loading changes it.
                for (const auto& component : std::vector(entity->components))
                {
                    const std::string name = component->name.ToUtf8String();
                    // Unnamed components cannot be matched to values, and those the file does not
                    // mention keep their state.
                    const auto* values = name.empty() ? nullptr : Member(*components, name.c_str());
                    if (!values)
                        continue;
                    orvantis::table table(*values);
                    stream->Seek(base);
                    if (!component->Load(table, stream, self, flags))
                        return false;
                }
            }
            // The tree may have changed while records were applied, so it is registered and walked
            // again as after a first load.
            FinishWalk();
            return true;
        });
    }

    bool Map::Reload(const WString& file, LoadFlags flags)
    {
        const auto stream = ReadFile(file, 0);
        // A file that cannot be opened gives false before the reader is called.
        return stream && Reload(stream, flags);
    }
}
