#pragma once

#include "core/Object.h"

#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace Vornek
{
    class Mutex;

    // One worker thread that runs either an entry function with a data object (keeping what the function returns)
    // or a callable. It starts once and never restarts. The last owner to let go of a running thread waits for its
    // work to end, unless that owner is the worker itself, which then lets the thread finish on its own.
    class Thread : public Object
    {
    public:
        using EntryFunction = std::shared_ptr<Object> (*)(std::shared_ptr<Object> data);

        // Values of GetState.
        static constexpr int Finished = 0;
        static constexpr int Running = 1;
        static constexpr int NotStarted = 3;

        Thread(EntryFunction entry, std::shared_ptr<Object> data);
        explicit Thread(std::function<void()> body);
        Thread(const Thread&) = delete;
        Thread& operator=(const Thread&) = delete;
        ~Thread() override;

        // Starts the system thread once; true when it runs or already ran.
        virtual bool Start();
        // The entry function's result once the thread has finished; empty before (never blocks).
        virtual std::shared_ptr<Object> GetResult();
        // Starts the thread if needed and waits for it, at most timeout milliseconds (0: no limit).
        // On the worker itself it returns at once: a thread cannot wait for its own end.
        virtual void Wait(int timeout = 0);
        // NotStarted, Running or Finished.
        virtual int GetState();
        // Starts the thread if needed and sets its priority: -1 below normal, 0 normal, 1 above normal.
        virtual bool SetPriority(int level);

        // The exception that escaped the work, once finished; the thread then ended without a result.
        std::exception_ptr GetException();
        // True on the worker thread of this object.
        bool IsCurrentThread() const;

    private:
        struct Run;

        static void Routine(const std::shared_ptr<Run>& run);
        void JoinUnlessSelf();

        int priority = 0;
        bool started = false;
        int state = NotStarted;
        std::shared_ptr<Mutex> mutex;
        std::thread handle;
        // What the worker shares with this object; it outlives the object when the worker releases it.
        std::shared_ptr<Run> run;
    };

    std::shared_ptr<Thread> CreateThread(Thread::EntryFunction entry, std::shared_ptr<Object> data, bool start);
    std::shared_ptr<Thread> CreateThread(std::function<void()> body, bool start);

    // The number of hardware threads, at least 1.
    int MaxThreads();
}
