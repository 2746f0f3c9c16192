#pragma once

#include "assets/AssetFlags.h"
#include "core/Object.h"
#include "core/String.h"
#include "core/WString.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek
{
    class Collider;
    class Entity;
    class Material;
    class Mesh;
    class NavMesh;
    class Stream;
    class World;

    // Load flags only the scene code reads.
    // LoadEntity reuses the map's entity with the record's "uuid" instead of making one.
    constexpr int LOAD_MATCH_UUID = 0x40000;
    constexpr int LOAD_SKIP_STATIC = 0x100000;
    constexpr int LOAD_SKIP_ENVIRONMENT = 0x200000;

    // One scene file in memory: its top-level entities, the shared resources its records refer to by 1-based index
    // (materials, meshes, colliders), its navigation meshes and the document while it is read or written. The map
    // holds references only: dropping it removes nothing from the world.
    class Map : public Object
    {
    public:
        Map() = default;
        ~Map() override = default;

        // Writes the scene through a temporary file beside the target, put in place only when complete.
        virtual bool Save(std::shared_ptr<Stream> stream, SaveFlags flags);
        virtual bool Save(const WString& path, SaveFlags flags);
        virtual bool WriteScene(nlohmann::json& scenedocument, std::shared_ptr<Stream> data, SaveFlags flags);
        virtual void WalkEntity(std::shared_ptr<Entity> entity, int value);
        virtual void WalkEntityTree(std::shared_ptr<Entity> entity);
        virtual void RegisterEntity(std::shared_ptr<Entity> entity);
        // The entities of `entities` and their descendants, depth first, parents before their kids.
        virtual std::vector<std::shared_ptr<Entity>> GetAllEntities();
        virtual void CollectEntities(std::shared_ptr<Entity> entity, std::vector<std::shared_ptr<Entity>>& list);
        // The 0-based position of the new navigation mesh.
        virtual int AddNavMesh(std::shared_ptr<NavMesh> navmesh);
        virtual void RemoveEntity(std::shared_ptr<Entity> entity);
        // The 0-based position of the entity in `entities`, appended first when it is not there.
        virtual int AddEntity(std::shared_ptr<Entity> entity);
        virtual bool Load(std::shared_ptr<World> world, nlohmann::json& scenedocument, std::shared_ptr<Stream> stream,
                          LoadFlags flags);
        // Re-applies a scene file to the entities of this map, matched by uuid.
        virtual bool Reload(const WString& file, LoadFlags flags);
        virtual bool Reload(std::shared_ptr<Stream> stream, LoadFlags flags);

        // The 1-based index of the resource in the file being written, its record appended to the document when
        // it is new; 0 when its writer fails.
        int AddMaterial(std::shared_ptr<Material> material, std::shared_ptr<Stream> data, int flags);
        int AddCollider(std::shared_ptr<Collider> collider, std::shared_ptr<Stream> data, int flags);
        int AddMesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<Stream> data, int flags);

        // Resource n (1-based) of the tables the last load or save made; empty outside them.
        std::shared_ptr<Material> GetMaterial(int64_t index) const;
        std::shared_ptr<Collider> GetCollider(int64_t index) const;
        std::shared_ptr<Mesh> GetMesh(int64_t index) const;

        sol::table debug(sol::this_state state) const override;

        // Publishes "MapClass" and the globals "CreateMap" and "LoadMap".
        static void BindClass(sol::state* lua);

        // Where the data block starts in the stream the scene was read from; every data offset counts from here.
        uint64_t datastart = 0;
        std::vector<std::shared_ptr<NavMesh>> navmeshes;
        std::map<String, std::shared_ptr<Entity>> uuidmap;
        nlohmann::json document;
        // The entity a prefab instantiates.
        std::shared_ptr<Entity> root;
        // The scene file's path.
        WString path;
        std::map<std::shared_ptr<Entity>, uintptr_t> visited;
        std::vector<std::shared_ptr<Collider>> colliders;
        std::vector<std::shared_ptr<Material>> materials;
        std::vector<std::shared_ptr<Mesh>> meshes;
        std::vector<std::shared_ptr<Entity>> entities;
        // The scene's own settings beside its entities, written as "extras" when not empty (for an imported
        // earlier-format scene: its ambient light, gravity and fog).
        nlohmann::json extras = nlohmann::json::object();

        // The tables of the file being written: emptied by every save, so each file holds a record for every index
        // it uses; a successful save makes them the tables above.
        std::vector<std::shared_ptr<Material>> savedmaterials;
        std::vector<std::shared_ptr<Collider>> savedcolliders;
        std::vector<std::shared_ptr<Mesh>> savedmeshes;
        // Each loaded entity's "luaState" object, restored once every entity exists. A copy: the record it came
        // from does not outlive the entity's load.
        std::vector<std::pair<std::weak_ptr<Entity>, nlohmann::json>> luastates;

    private:
        bool ReadWorldSettings(World& world, nlohmann::json& scene);
        void WriteWorldSettings(World& world, nlohmann::json& scene);
        bool ReadNavMeshes(const std::shared_ptr<World>& world, nlohmann::json& scene,
                           const std::shared_ptr<Stream>& stream);
        bool WriteNavMeshes(nlohmann::json& scene, const std::shared_ptr<Stream>& data);
        void ReadTables(nlohmann::json& scene, const std::shared_ptr<Stream>& stream, LoadFlags flags);
        void MakeComponents(const std::vector<std::shared_ptr<Entity>>& all);
        void FinishWalk();
        nlohmann::json& SceneArray(const char* key);
    };

    // Loads a scene file: "map" and "pfb" files through the earlier-format importer, anything else as a JSON scene.
    // Empty, with an "Error: …" line, when it cannot be read.
    std::shared_ptr<Map> LoadMap(std::shared_ptr<World> world, const WString& path, LoadFlags flags);
    // The JSON reader on an open stream; the prefab loader passes no world.
    std::shared_ptr<Map> LoadMap(std::shared_ptr<World> world, std::shared_ptr<Stream> stream, LoadFlags flags);
    // One entity from its record, of the kind the record names.
    std::shared_ptr<Entity> LoadEntity(std::shared_ptr<World> world, nlohmann::json& record,
                                       std::shared_ptr<Stream> stream, std::shared_ptr<Map> map, LoadFlags flags);

    std::shared_ptr<Map> CreateMap();
}
