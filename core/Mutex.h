#pragma once

#include "core/Object.h"

#include <memory>
#include <mutex>

namespace Vornek
{
    // The engine's lock. Recursive: the thread that holds it may lock it again, and unlocks as often.
    class Mutex : public Object
    {
    public:
        Mutex() = default;
        Mutex(const Mutex&) = delete;
        Mutex& operator=(const Mutex&) = delete;
        ~Mutex() override = default;

        virtual void Lock();
        virtual void Unlock();

        // Holds a mutex for the life of a scope.
        class Scope
        {
        public:
            explicit Scope(Mutex& mutex) : mutex(mutex) { mutex.Lock(); }
            ~Scope() { mutex.Unlock(); }
            Scope(const Scope&) = delete;
            Scope& operator=(const Scope&) = delete;

        private:
            Mutex& mutex;
        };

    private:
        std::recursive_mutex lock;
    };

    std::shared_ptr<Mutex> CreateMutex();
}
