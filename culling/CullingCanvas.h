#pragma once

#include "core/Object.h"

#include <memory>
#include <vector>

namespace Vornek::Culling
{
    // Collects shared references and holds a flag; nothing in the engine makes one yet.
    class CullingCanvas
    {
    public:
        virtual ~CullingCanvas() = default;
        virtual void Add(std::shared_ptr<Object> object) { objects.push_back(std::move(object)); }
        virtual void SetFlag(bool value) { flag = value; }

        bool flag = false;
        std::vector<std::shared_ptr<Object>> objects;
    };
}
