#pragma once

#include "core/Object.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Material;
    class Stream;

    // What an entity's scene entry needs of the scene being written or read: the scene's material list, which
    // holds the materials that have no file of their own.
    class Map : public Object
    {
    public:
        Map() = default;
        ~Map() override = default;

        // The 1-based index of the material in the list of materials the scene saves, appended when new; 0 for
        // none.
        virtual int AddMaterial(std::shared_ptr<Material> material, std::shared_ptr<Stream> data, int flags);
        // The material a loaded scene numbered n (from 1); null outside the list.
        std::shared_ptr<Material> LoadedMaterial(double n) const;

        // Saved in index order by the scene writer.
        std::vector<std::shared_ptr<Material>> savedmaterials;
        // Read from the scene's "materials", in their order.
        std::vector<std::shared_ptr<Material>> loadedmaterials;
    };
}
