#pragma once

#include <cstddef>

namespace Vornek::Platform
{
    // The heap's policy for the whole process, set once at the engine's start: memory a frame frees is kept for
    // the next frame instead of going back to the system. A frame makes and drops lists of megabytes (change runs,
    // visibility lists); given back, each next frame's growth faults every page in again. Blocks up to
    // HeapBlockMostBytes come from the heap (not their own mappings), and a heap gives memory back only when more
    // than HeapKeptMostBytes lie free at its end. Where the environment already sets the heap's thresholds, they
    // are kept. Returns whether the policy is in force.
    bool KeepFreedHeapMemory();

    constexpr size_t HeapBlockMostBytes = size_t(32) << 20;
    constexpr size_t HeapKeptMostBytes = size_t(256) << 20;
}
