/*
 * Runs one piece of work on a system thread and lets owners poll it, wait for it and collect its
 * outcome. Start launches Routine, which publishes its ids, does the work and stores the result or
 * exception in a shared Run block, where the other methods read it. Run's lock guards what the
 * worker writes, while the object's own mutex guards the cached state. Wait and SetPriority start
 * the thread themselves when needed.
 */
#include "core/Thread.h"

#include "core/Mutex.h"
#include "core/Print.h"
#include "platform/ThreadPriority.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace Vornek
{
    // Owned jointly by the Thread and its worker, so a worker that lets go of its own Thread
    // object can still store its outcome here.
    struct Thread::Run
    {
        EntryFunction entry = nullptr;
        std::function<void()> body;
        std::shared_ptr<Object> data;

        std::mutex lock;
        std::condition_variable changed;
        // Guarded by lock:
        int systemId = 0;
        std::thread::id id;
        bool finished = false;
        std::shared_ptr<Object> result;
        std::exception_ptr error;
    };

    Thread::Thread(EntryFunction entry, std::shared_ptr<Object> data)
        : mutex(CreateMutex()), run(std::make_shared<Run>())
    {
        run->entry = entry;
        run->data = std::move(data);
    }

    Thread::Thread(std::function<void()> body) : mutex(CreateMutex()), run(std::make_shared<Run>())
    {
        run->body = std::move(body);
    }

    Thread::~Thread()
    {
        JoinUnlessSelf();
    }

    bool Thread::Start()
    {
        if (started)
            return true;
        {
            Mutex::Scope guard(*mutex);
            state = Running;
        }
        try
        {
            // Captures a copy of the shared pointer instead of this, because a detached worker may
            // outlive the Thread object.
            handle = std::thread([run = run] { Routine(run); });
        }
        catch (const std::system_error&)
        {
            return false;
        }
        // Like a thread created suspended and resumed: Start returns once the thread exists and has an id.
        std::unique_lock guard(run->lock);
        // The predicate also covers a worker that published its id before this wait began, whose
        // notification would otherwise be missed.
        run->changed.wait(guard, [this] { return run->systemId != 0; });
        started = true;
        return true;
    }

    // The worker sets only run->finished; the next call here copies that into state. The two locks
    // are taken in turn, never nested.
    int Thread::GetState()
    {
        {
            Mutex::Scope guard(*mutex);
            if (state != Running)
                return state;
        }
        {
            std::lock_guard guard(run->lock);
            if (!run->finished)
                return Running;
        }
        Mutex::Scope guard(*mutex);
        state = Finished;
        return Finished;
    }

    std::shared_ptr<Object> Thread::GetResult()
    {
        if (GetState() != Finished)
            return {};
        std::lock_guard guard(run->lock);
        return run->result;
    }

    std::exception_ptr Thread::GetException()
    {
        if (GetState() != Finished)
            return {};
        std::lock_guard guard(run->lock);
        return run->error;
    }

    void Thread::Wait(int timeout)
    {
        if (IsCurrentThread())
            return;
        if (!Start())
            return;
        if (GetState() == Finished)
        {
            JoinUnlessSelf();
            return;
        }
        {
            std::unique_lock guard(run->lock);
            auto finished = [this] { return run->finished; };
            // Zero and negative timeouts wait without limit. With 50, work still going after 50 ms
            // makes Wait return and leaves the handle joinable for a later call.
            if (timeout <= 0)
                run->changed.wait(guard, finished);
            else if (!run->changed.wait_for(guard, std::chrono::milliseconds(timeout), finished))
                return;
        }
        {
            Mutex::Scope guard(*mutex);
            state = Finished;
        }
        // The finished flag is set shortly before Routine returns, so the join waits for the
        // thread's real end.
        JoinUnlessSelf();
    }

    bool Thread::SetPriority(int level)
    {
        if (!Start())
            return false;
        // A new object holds priority 0, so asking for 0 succeeds without a system call.
        if (level == priority)
            return true;
        if (level < -1 || level > 1)
            RuntimeError("Invalid value.");
        bool applied = false;
        {
            // A finished thread's system id may already belong to another thread.
            std::lock_guard guard(run->lock);
            applied = !run->finished && Platform::SetThreadPriority(run->systemId, level);
        }
        priority = level;
        return applied;
    }

    bool Thread::IsCurrentThread() const
    {
        std::lock_guard guard(run->lock);
        // Until the worker stores its id, run->id is the default value, which matches no running
        // thread.
        return run->id == std::this_thread::get_id();
    }

    void Thread::JoinUnlessSelf()
    {
        if (!handle.joinable())
            return;
        // A thread cannot join itself, and destroying a joinable std::thread ends the process, so
        // the worker detaches its own handle.
        if (IsCurrentThread())
            handle.detach();
        else
            handle.join();
    }

    void Thread::Routine(const std::shared_ptr<Run>& run)
    {
        {
            std::lock_guard guard(run->lock);
            run->systemId = Platform::CurrentThreadId();
            run->id = std::this_thread::get_id();
        }
        run->changed.notify_all();

        std::shared_ptr<Object> result;
        std::exception_ptr error;
        try
        {
            // A callable returns nothing, so result stays empty on this branch.
            if (run->body)
                run->body();
            else if (run->entry)
                result = run->entry(run->data);
        }
        catch (...)
        {
            // An exception must not leave the thread: that would end the whole process.
            error = std::current_exception();
        }
        // Moved out of Run so that, if this is the last reference, the data object is destroyed
        // after the lock is released and waiters are notified.
        std::shared_ptr<Object> data;
        {
            std::lock_guard guard(run->lock);
            run->result = std::move(result);
            run->error = std::move(error);
            data = std::move(run->data);
            run->finished = true;
        }
        run->changed.notify_all();
    }

    std::shared_ptr<Thread> CreateThread(Thread::EntryFunction entry, std::shared_ptr<Object> data, bool start)
    {
        auto thread = std::make_shared<Thread>(entry, std::move(data));
        if (start)
            thread->Start();
        return thread;
    }

    std::shared_ptr<Thread> CreateThread(std::function<void()> body, bool start)
    {
        auto thread = std::make_shared<Thread>(std::move(body));
        if (start)
            thread->Start();
        return thread;
    }

    int MaxThreads()
    {
        const unsigned count = std::thread::hardware_concurrency();
        // The library returns 0 when the count cannot be determined.
        return count == 0 ? 1 : static_cast<int>(count);
    }
}
