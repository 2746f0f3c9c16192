#pragma once

#include "core/Object.h"
#include "core/WString.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class Material;
    class Stream;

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

        // The scene file's path, for messages.
        WString path;
        nlohmann::json materials = nlohmann::json::array();
        std::vector<std::shared_ptr<Material>> savedmaterials;
        std::vector<std::shared_ptr<Material>> loadedmaterials;
    };

    std::shared_ptr<Map> CreateMap();
}
