#include "scenefile/Map.h"

#include "assets/AssetFlags.h"
#include "image/Material.h"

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
}
