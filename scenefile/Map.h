#pragma once

#include "core/Object.h"
#include "core/WString.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class Collider;
    class Entity;
    class Material;
    class Mesh;
    class Stream;
    class World;

    // The scene being saved or loaded, as its entities see it: the scene's material list ("materials") with the
    // materials already in it, and the materials a loaded scene listed. Entities store materials without a file
    // path as 1-based indices into that list.
    class Map : public Object
    {
    public:
        Map() = default;
        ~Map() override = default;

        // The 1-based index of the material in the saved list, writing it into "materials" when it is new; 0 when
        // it cannot be written.
        virtual int AddMaterial(std::shared_ptr<Material> material, std::shared_ptr<Stream> data, int flags);
        // Material n (1-based) of the loaded list; empty for a number outside it.
        virtual std::shared_ptr<Material> GetLoadedMaterial(int64_t index) const;

        // The 1-based index of the collider in the scene's collider list, writing it into "colliders" (its data
        // into the data stream) when it is new; 0 when its writer fails (the collider stays listed).
        virtual int AddCollider(std::shared_ptr<Collider> collider, std::shared_ptr<Stream> data, int flags);
        // The 1-based index of the mesh in "meshes", saving it first when it is new; 0 when the save fails.
        virtual int AddMesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<Stream> data, int flags);
        // Collider n (1-based) of the scene; empty for a number outside the list.
        std::shared_ptr<Collider> GetCollider(int64_t index) const;

        // Publishes "MapClass" and "CreateMap".
        static void BindClass(sol::state* lua);

        // The scene file's path, for messages.
        WString path;
        nlohmann::json materials = nlohmann::json::array();
        nlohmann::json colliderentries = nlohmann::json::array();
        nlohmann::json meshentries = nlohmann::json::array();
        std::vector<std::shared_ptr<Material>> savedmaterials;
        std::vector<std::shared_ptr<Material>> loadedmaterials;
        std::vector<std::shared_ptr<Collider>> colliders;
        std::vector<std::shared_ptr<Mesh>> savedmeshes;
        // Where the data block starts in the scene file's stream; offsets in the JSON count from here.
        uint64_t datastart = 0;
        // Each loaded entity's "luaState" object, restored once every entity exists. A copy: the record it came
        // from does not outlive the entity's load.
        std::vector<std::pair<std::weak_ptr<Entity>, nlohmann::json>> luastates;
        // The entity a prefab instantiates: the first entity the earlier-format importer made without a parent, or
        // the single top-level entity of a JSON scene.
        std::shared_ptr<Entity> root;
        // The top-level entities of a JSON scene in file order; the earlier-format importer lists every entity it
        // made here, parents before their children.
        std::vector<std::shared_ptr<Entity>> entities;
        // The scene's own settings beside its entities (for an imported earlier-format scene: its ambient light,
        // gravity and fog).
        nlohmann::json extras = nlohmann::json::object();
    };

    std::shared_ptr<Map> CreateMap();

    // The scene reader's entity factory: a new entity of the record's kind (a model for a "model" object, a brush
    // for a "brush" object, otherwise a pivot) in the world, loaded from the record. Empty when its load fails.
    std::shared_ptr<Entity> LoadEntityRecord(std::shared_ptr<World> world, nlohmann::json& record,
                                             std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags);
}
