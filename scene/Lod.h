#pragma once

#include "core/Object.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Mesh;
    class Model;

    // One level of detail of a model: the meshes drawn at that level, in drawing order. The model fills it.
    class Lod : public Object
    {
    public:
        Lod() = default;
        ~Lod() override = default;

        // 512 for a model's first level, halved for each further one; set by the model.
        float factor = 512.0f;

        const std::vector<std::shared_ptr<Mesh>>& meshes{meshlist};

        // Publishes "LodClass" (its mesh list reads as an array; levels change through their model).
        static void BindClass(sol::state* lua);

    protected:
        friend class Model;
        std::vector<std::shared_ptr<Mesh>> meshlist;
    };
}
