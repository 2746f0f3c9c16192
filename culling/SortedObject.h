#pragma once

#include "core/Object.h"

#include <cstdint>
#include <memory>

namespace Vornek::Culling
{
    class SurfaceBatch;

    // One transparent surface of one object, drawn in distance order with a one-instance batch of its own.
    class SortedObject : public Object
    {
    public:
        SortedObject() = default;
        SortedObject(const SortedObject&) = default;
        SortedObject& operator=(const SortedObject&) = default;
        ~SortedObject() override = default;

        float distance = 0.0f;
        std::shared_ptr<SurfaceBatch> batch;
        int32_t index = 0;
    };
}
