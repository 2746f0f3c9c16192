/*
 * Keeps a scene's entity list and the resource tables that its records refer to by number. While
 * saving, the Add methods for materials, colliders and meshes write a record into the document and
 * the resource into a matching table, so both stay the same length and a position serves as the
 * index. The getters look up the tables of the current scene instead. FinishWalk registers the
 * whole entity tree before walking it, and the walks work on copies of the kid lists.
 */
#include "scenefile/Map.h"

#include "image/Material.h"
#include "physics/Collider.h"
#include "scene/Entity.h"
#include "scene/Mesh.h"
#include "scripting/sol/sol.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // Indices start at 1, so 0 and numbers past the end give an empty pointer. An entry may
        // itself be empty when its record failed to load.
        template <typename Resource>
        std::shared_ptr<Resource> Slot(const std::vector<std::shared_ptr<Resource>>& table, int64_t index)
        {
            if (index < 1 || index > int64_t(table.size()))
                return nullptr;
            return table[size_t(index - 1)];
        }

        // Compares pointers, not contents: two equal but separate resources get separate records.
        // 0 means not found, which lets callers test the result directly.
        template <typename Resource>
        int Position(const std::vector<std::shared_ptr<Resource>>& table, const std::shared_ptr<Resource>& resource)
        {
            const auto found = std::find(table.begin(), table.end(), resource);
            return found == table.end() ? 0 : int(found - table.begin()) + 1;
        }
    }

    std::shared_ptr<Map> CreateMap()
    {
        return std::make_shared<Map>();
    }

    nlohmann::json& Map::SceneArray(const char* key)
    {
        // Indexing creates "scene" and the member when they are absent, and a member of another
        // type is replaced by an empty array. The reference points into the document, so use it
        // before the document changes.
        nlohmann::json& member = document["scene"][key];
        if (!member.is_array())
            member = nlohmann::json::array();
        return member;
    }

    int Map::AddMaterial(std::shared_ptr<Material> material, std::shared_ptr<Stream> data, int flags)
    {
        if (!material)
            return 0;
        if (const int index = Position(savedmaterials, material))
            return index;
        nlohmann::json record = nlohmann::json::object();
        // The record is built apart and added only on success, so a failed write leaves neither a
        // record nor a table entry and later indices stay right.
        if (!material->WriteJson(record, std::move(data), SaveFlags(flags), WString()))
            return 0;
        SceneArray("materials").push_back(std::move(record));
        savedmaterials.push_back(std::move(material));
        return int(savedmaterials.size());
    }

    int Map::AddCollider(std::shared_ptr<Collider> collider, std::shared_ptr<Stream> data, int flags)
    {
        if (!collider || !data)
            return 0;
        if (const int index = Position(savedcolliders, collider))
            return index;
        // Offsets count from the start of the data block, as every other record's do.
        nlohmann::json root = nlohmann::json::object();
        // The collider writes itself under a "collider" member, and only that inner object goes
        // into the array. ReadTables wraps it again on loading.
        if (!collider->WriteJson(root, std::move(data), SaveFlags(flags), 0))
            return 0;
        SceneArray("colliders").push_back(std::move(root["collider"]));
        savedcolliders.push_back(std::move(collider));
        return int(savedcolliders.size());
    }

    int Map::AddMesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<Stream> data, int flags)
    {
        if (!mesh)
            return 0;
        if (const int index = Position(savedmeshes, mesh))
            return index;
        nlohmann::json record = nlohmann::json::object();
        // shared_from_this needs the map to be owned by a shared pointer, as CreateMap arranges.
        if (!mesh->Save(record, std::move(data), std::static_pointer_cast<Map>(shared_from_this()), SaveFlags(flags)))
            return 0;
        SceneArray("meshes").push_back(std::move(record));
        savedmeshes.push_back(std::move(mesh));
        return int(savedmeshes.size());
    }

    std::shared_ptr<Material> Map::GetMaterial(int64_t index) const { return Slot(materials, index); }
    std::shared_ptr<Collider> Map::GetCollider(int64_t index) const { return Slot(colliders, index); }
    std::shared_ptr<Mesh> Map::GetMesh(int64_t index) const { return Slot(meshes, index); }

    void Map::WalkEntity(std::shared_ptr<Entity> entity, int value)
    {
        // The kid list is copied, so an override that adds or removes kids does not upset the
        // loop.
        for (const auto& kid : std::vector(entity->kids))
            WalkEntity(kid, value);
    }

    void Map::WalkEntityTree(std::shared_ptr<Entity> entity)
    {
        for (const auto& kid : std::vector(entity->kids))
            WalkEntityTree(kid);
    }

    void Map::RegisterEntity(std::shared_ptr<Entity> entity)
    {
        visited.emplace(entity, 0);
        for (const auto& kid : std::vector(entity->kids))
            RegisterEntity(kid);
    }

    std::vector<std::shared_ptr<Entity>> Map::GetAllEntities()
    {
        std::vector<std::shared_ptr<Entity>> all;
        for (const auto& entity : entities)
            CollectEntities(entity, all);
        return all;
    }

    void Map::CollectEntities(std::shared_ptr<Entity> entity, std::vector<std::shared_ptr<Entity>>& list)
    {
        list.push_back(entity);
        for (const auto& kid : std::vector(entity->kids))
            CollectEntities(kid, list);
    }

    int Map::AddNavMesh(std::shared_ptr<NavMesh> navmesh)
    {
        navmeshes.push_back(std::move(navmesh));
        return int(navmeshes.size()) - 1;
    }

    void Map::RemoveEntity(std::shared_ptr<Entity> entity)
    {
        // An entity that is not in the list is ignored. Removing one shifts the positions
        // AddEntity returned for those behind it.
        const auto found = std::find(entities.begin(), entities.end(), entity);
        if (found != entities.end())
            entities.erase(found);
    }

    int Map::AddEntity(std::shared_ptr<Entity> entity)
    {
        const auto found = std::find(entities.begin(), entities.end(), entity);
        if (found != entities.end())
            return int(found - entities.begin());
        entities.push_back(std::move(entity));
        return int(entities.size()) - 1;
    }

    void Map::FinishWalk()
    {
        // All trees are registered before the first is walked, so an override of the walk finds
        // the complete set in visited. Clearing it afterwards also lets go of the references its
        // keys hold.
        for (const auto& entity : entities)
            RegisterEntity(entity);
        for (const auto& entity : entities)
            WalkEntityTree(entity);
        visited.clear();
    }

    sol::table Map::debug(sol::this_state state) const
    {
        sol::table table = Object::debug(state);
        sol::table list = sol::state_view(state).create_table();
        // Lua lists start at 1, hence the shift.
        for (size_t n = 0; n < entities.size(); ++n)
            list[n + 1] = entities[n];
        table["entities"] = list;
        table["path"] = std::string(path.ToUtf8String());
        return table;
    }
}
