#pragma once

#include "core/Object.h"

#include <cstdint>
#include <memory>

namespace Vornek::Core
{
    class IDSystem;

    // Owns one run of identifiers of a pool and returns it when destroyed (on any thread).
    class IDHandle : public Object
    {
    public:
        IDHandle(std::shared_ptr<IDSystem> system, int32_t id, int32_t count);
        IDHandle(const IDHandle&) = delete;
        IDHandle& operator=(const IDHandle&) = delete;
        ~IDHandle() override;

        int32_t GetID() const { return id; }
        int32_t GetCount() const { return count; }

    private:
        std::shared_ptr<IDSystem> system;
        int32_t id = -1;
        int32_t count = 0;
    };
}
