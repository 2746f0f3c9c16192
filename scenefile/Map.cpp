#include "scenefile/Map.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    int Map::AddMaterial(std::shared_ptr<Material> material, std::shared_ptr<Stream>, int)
    {
        if (!material)
            return 0;
        auto found = std::find(savedmaterials.begin(), savedmaterials.end(), material);
        if (found == savedmaterials.end())
        {
            savedmaterials.push_back(std::move(material));
            return int(savedmaterials.size());
        }
        return int(found - savedmaterials.begin()) + 1;
    }

    std::shared_ptr<Material> Map::LoadedMaterial(double n) const
    {
        if (!std::isfinite(n))
            return nullptr;
        const double index = std::trunc(n);
        if (index < 1 || index > double(loadedmaterials.size()))
            return nullptr;
        return loadedmaterials[size_t(index) - 1];
    }
}
