/*
 * Pairs a flag with a condition variable so that one thread can sleep until another signals.
 */
#include "core/Semaphore.h"

namespace Vornek
{
    bool Semaphore::Signal()
    {
        {
            std::lock_guard guard(lock);
            signalled = true;
        }
        changed.notify_one();
        return true;
    }

    bool Semaphore::Wait()
    {
        std::unique_lock guard(lock);
        // The predicate covers spurious wake-ups and a signal given earlier.
        changed.wait(guard, [this] { return signalled; });
        signalled = false;
        return true;
    }

    std::shared_ptr<Semaphore> CreateSemaphore()
    {
        return std::make_shared<Semaphore>();
    }
}
