#pragma once

#include "core/Object.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

namespace Vornek::Render
{
    // Objects the GPU may still read (mesh ranges, pipelines), kept until every frame submitted before they were
    // dropped has finished. The frame code counts its submissions and, after waiting on a frame's fence, reports
    // how many have finished; nothing else decides when such an object goes.
    class FrameRetireList
    {
    public:
        // Keeps the object until the frames submitted so far have finished.
        void Retire(std::shared_ptr<Object> object);
        // A frame was submitted to the GPU.
        void CountSubmission() { ++submitted; }
        // The first `count` submissions have finished: drops what only they could still use.
        void CountFinished(uint64_t count);
        // Drops everything (the GPU is idle).
        void Clear() { waiting.clear(); }

        uint64_t CountSubmitted() const { return submitted; }
        size_t CountWaiting() const { return waiting.size(); }

    private:
        uint64_t submitted = 0;
        // By the submission count when the object was retired.
        std::deque<std::pair<uint64_t, std::shared_ptr<Object>>> waiting;
    };
}
