#pragma once

#include "core/ThreadManager.h"

namespace Vornek::Core
{
    // The culling thread: turns the scene into visibility lists for each camera. Until the culling side is built
    // this holds only what the engine object sets up.
    class CullingThreadManager : public ThreadManager
    {
    public:
        CullingThreadManager() = default;
        ~CullingThreadManager() override = default;

        // With `runInline` batches run on the submitting thread instead of a worker.
        void SetInline(bool runInline) { isInline = runInline; }
        bool IsInline() const { return isInline; }
    };
}
