#pragma once

#include "core/Object.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace Vornek
{
    // A wake-up signal between two threads: a flag that Signal sets and Wait clears. A signal given before the
    // wait is not lost, and several signals before one wait count as one (it is not a counter).
    class Semaphore : public Object
    {
    public:
        Semaphore() = default;
        Semaphore(const Semaphore&) = delete;
        Semaphore& operator=(const Semaphore&) = delete;
        ~Semaphore() override = default;

        // Sets the flag; true when it was set.
        virtual bool Signal();
        // Blocks until the flag is set, then clears it; true once it was consumed.
        virtual bool Wait();

    private:
        std::mutex lock;
        std::condition_variable changed;
        bool signalled = false;
    };

    std::shared_ptr<Semaphore> CreateSemaphore();
}
