#include "scenefile/Map.h"

#include "assets/AssetFlags.h"
#include "image/Material.h"
#include "physics/Collider.h"
#include "scene/Brush.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/Pivot.h"

#include <algorithm>

namespace Vornek
{
    std::shared_ptr<Map> CreateMap()
    {
        return std::make_shared<Map>();
    }

    int Map::AddMaterial(std::shared_ptr<Material> material, std::shared_ptr<Stream> data, int flags)
    {
        if (!material)
            return 0;
        const auto found = std::find(savedmaterials.begin(), savedmaterials.end(), material);
        if (found != savedmaterials.end())
            return int(found - savedmaterials.begin()) + 1;
        nlohmann::json object = nlohmann::json::object();
        if (!material->WriteJson(object, std::move(data), SaveFlags(flags), WString()))
            return 0;
        materials.push_back(std::move(object));
        savedmaterials.push_back(std::move(material));
        return int(savedmaterials.size());
    }

    std::shared_ptr<Material> Map::GetLoadedMaterial(int64_t index) const
    {
        if (index < 1 || index > int64_t(loadedmaterials.size()))
            return nullptr;
        return loadedmaterials[size_t(index - 1)];
    }

    int Map::AddCollider(std::shared_ptr<Collider> collider, std::shared_ptr<Stream> data, int flags)
    {
        if (!collider)
            return 0;
        const auto found = std::find(colliders.begin(), colliders.end(), collider);
        if (found != colliders.end())
            return int(found - colliders.begin()) + 1;
        colliders.push_back(collider);
        nlohmann::json root = nlohmann::json::object();
        if (!data || !collider->WriteJson(root, std::move(data), SaveFlags(flags)))
            return 0;
        colliderentries.push_back(std::move(root["collider"]));
        return int(colliders.size());
    }

    int Map::AddMesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<Stream> data, int flags)
    {
        if (!mesh)
            return 0;
        const auto found = std::find(savedmeshes.begin(), savedmeshes.end(), mesh);
        if (found != savedmeshes.end())
            return int(found - savedmeshes.begin()) + 1;
        nlohmann::json entry = nlohmann::json::object();
        if (!mesh->Save(entry, std::move(data), std::static_pointer_cast<Map>(shared_from_this()), SaveFlags(flags)))
            return 0;
        meshentries.push_back(std::move(entry));
        savedmeshes.push_back(std::move(mesh));
        return int(savedmeshes.size());
    }

    std::shared_ptr<Collider> Map::GetCollider(int64_t index) const
    {
        if (index < 1 || index > int64_t(colliders.size()))
            return nullptr;
        return colliders[size_t(index - 1)];
    }

    std::shared_ptr<Entity> LoadEntityRecord(std::shared_ptr<World> world, nlohmann::json& record,
                                             std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        if (!record.is_object())
            return nullptr;
        std::shared_ptr<Entity> entity;
        const auto model = record.find("model");
        const auto brush = record.find("brush");
        if (model != record.end() && model->is_object())
            entity = CreateModel(world);
        else if (brush != record.end() && brush->is_object())
            entity = CreateBrush(world);
        else
            entity = CreatePivot(world);
        if (const auto uuid = record.find("uuid"); uuid != record.end() && uuid->is_string())
            entity->SetUuid(String(uuid->get<std::string>()));
        if (!entity->Load(record, std::move(data), std::move(scene), flags))
            return nullptr;
        return entity;
    }
}
