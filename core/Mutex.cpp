/*
 * Passes locking on to a standard recursive mutex and creates shared locks.
 */
#include "core/Mutex.h"

namespace Vornek
{
    void Mutex::Lock()
    {
        lock.lock();
    }

    void Mutex::Unlock()
    {
        lock.unlock();
    }

    std::shared_ptr<Mutex> CreateMutex()
    {
        return std::make_shared<Mutex>();
    }
}
