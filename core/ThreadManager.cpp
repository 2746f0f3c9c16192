/*
 * Carries closures to a worker thread in batches and brings results back. Commands gather in an
 * open batch; Submit queues it and signals; the worker wakes, takes the whole queue and runs it in
 * Update. Results and a caught exception travel back under resultsMutex and are picked up by the
 * getters. A sleeping worker holds the manager only weakly, so dropping the last reference ends
 * it. Where both are held, commandMutex is taken before queueMutex.
 */
#include "core/ThreadManager.h"

#include "core/Mutex.h"
#include "core/Print.h"
#include "core/Semaphore.h"
#include "core/Thread.h"

#include <utility>

namespace Vornek::Core
{
    namespace
    {
        // What the worker holds of its manager: a weak reference, so dropping the manager ends the worker, and
        // the signal it sleeps on, which must outlive the manager.
        class WorkerLink : public Object
        {
        public:
            WorkerLink(std::weak_ptr<ThreadManager> manager, std::shared_ptr<Semaphore> batchSignal)
                : manager(std::move(manager)), batchSignal(std::move(batchSignal))
            {
            }

            std::weak_ptr<ThreadManager> manager;
            std::shared_ptr<Semaphore> batchSignal;
        };

        // Holds a mutex that may be absent.
        class OptionalScope
        {
        public:
            explicit OptionalScope(Mutex* mutex) : mutex(mutex)
            {
                if (mutex)
                    mutex->Lock();
            }
            ~OptionalScope()
            {
                if (mutex)
                    mutex->Unlock();
            }
            OptionalScope(const OptionalScope&) = delete;
            OptionalScope& operator=(const OptionalScope&) = delete;

        private:
            Mutex* mutex;
        };

        ThreadManager::Batch NewBatch()
        {
            return std::make_shared<std::vector<ThreadManager::Command>>();
        }
    }

    ThreadManager::ThreadManager()
        : batchSignal(CreateSemaphore()), resultSignal(CreateSemaphore()), commandMutex(CreateMutex()),
          current(NewBatch()), queueMutex(CreateMutex()), resultsMutex(CreateMutex())
    {
    }

    ThreadManager::~ThreadManager()
    {
        stop = true;
        if (!worker)
            return;
        // A sleeping worker wakes, fails to lock its weak reference and leaves its loop.
        batchSignal->Signal();
        resultSignal->Signal();
        // On the worker itself (it let go of the last reference) this returns at once and the thread ends alone.
        worker->Wait(0);
    }

    void ThreadManager::Stop()
    {
        stop = true;
        resultSignal->Signal();
    }

    void ThreadManager::RequireMode(int wanted) const
    {
        if (mode != wanted)
            RuntimeError("Wrong mode");
    }

    void ThreadManager::RethrowWorkerError()
    {
        // Call with resultsMutex held. The exchange empties the slot, so one failure is thrown
        // once; results already posted stay for the next call.
        if (workerError)
            std::rethrow_exception(std::exchange(workerError, nullptr));
    }

    std::shared_ptr<Object> ThreadManager::GetResult(bool latest)
    {
        RequireMode(PolledResults);
        Mutex::Scope guard(*resultsMutex);
        RethrowWorkerError();
        if (results.empty())
            return {};
        std::shared_ptr<Object> result;
        // With A, B, C stored, the default returns A and keeps B and C; latest returns C and drops
        // A and B.
        if (latest)
        {
            result = std::move(results.back());
            results.clear();
        }
        else
        {
            result = std::move(results.front());
            results.erase(results.begin());
        }
        return result;
    }

    std::shared_ptr<Object> ThreadManager::WaitResult()
    {
        RequireMode(WaitedResults);
        while (true)
        {
            {
                // Results are looked at before stop, so those posted earlier are still handed out
                // after a stop.
                Mutex::Scope guard(*resultsMutex);
                RethrowWorkerError();
                if (!results.empty())
                {
                    auto result = std::move(results.front());
                    results.erase(results.begin());
                    return result;
                }
            }
            // Nothing will ever arrive: waiting would hang.
            if (isInline || stop || !workerCreated)
                return {};
            // A wake-up is no promise of a result: GetResults takes results without consuming
            // their signals, and Stop signals too. Hence the loop looks again.
            resultSignal->Wait();
        }
    }

    void ThreadManager::GetResults(std::vector<std::shared_ptr<Object>>& out)
    {
        Mutex::Scope guard(*resultsMutex);
        RethrowWorkerError();
        out.clear();
        out.swap(results);
    }

    void ThreadManager::PostResult(std::shared_ptr<Object> result)
    {
        {
            Mutex::Scope guard(*resultsMutex);
            results.push_back(std::move(result));
        }
        // Signalled only once the result is stored. Polling never consumes signals, so mode 0
        // sends none from here.
        if (mode == WaitedResults)
            resultSignal->Signal();
    }

    size_t ThreadManager::CountWaitingCommands()
    {
        // Three commands in the open batch, an open run and queued batches of 4 and 5 give 3 + 1 +
        // 4 + 5 = 13. A batch that Update has taken from the queue no longer counts, even while it
        // runs.
        OptionalScope guard(commandMutex.get());
        size_t count = current->size() + (HasOpenRun() ? 1 : 0);
        Mutex::Scope queueGuard(*queueMutex);
        for (const Batch& batch : queue)
            count += batch->size();
        return count;
    }

    bool ThreadManager::HasResults()
    {
        RequireMode(PolledResults);
        Mutex::Scope guard(*resultsMutex);
        return !results.empty() || workerError;
    }

    void ThreadManager::BeginUpdate()
    {
    }

    void ThreadManager::EndUpdate()
    {
    }

    void ThreadManager::CloseRun()
    {
        if (Command run = TakeRun())
            current->push_back(std::move(run));
    }

    void ThreadManager::AddCommand(Command command)
    {
        OptionalScope guard(commandMutex.get());
        CloseRun();
        current->push_back(std::move(command));
    }

    void ThreadManager::Flush()
    {
        Submit();
    }

    void ThreadManager::Submit()
    {
        OptionalScope guard(commandMutex.get());
        CloseRun();
        submitted = true;
        if (!worker && !isInline)
        {
            StartWorker();
            if (workerPriority != 0)
                worker->SetPriority(workerPriority);
        }
        // Read before the hand-over: once queued, the batch and the queue belong to the worker.
        const size_t used = current->size();
        {
            Mutex::Scope queueGuard(*queueMutex);
            queue.push_back(std::move(current));
        }
        // The move left current null, and AddCommand and CountWaitingCommands dereference it, so
        // it is replaced before the command lock is released.
        current = NewBatch();
        // A frame posts about as many commands as the one before: the batch starts with that room.
        current->reserve(used);
        // The batch is queued before the signal, so a worker that wakes for it finds it, unless an
        // earlier update already took it along.
        if (isInline)
            Update(false);
        else
            batchSignal->Signal();
    }

    bool ThreadManager::Update(bool wait)
    {
        if (wait && !isInline)
        {
            // WorkerRoutine has already waited for this batch, without holding the manager.
            // Waiting again here would need a second signal for one Submit.
            if (batchSignalTaken)
                batchSignalTaken = false;
            else
                batchSignal->Wait();
        }
        std::vector<Batch> batches;
        {
            Mutex::Scope guard(*queueMutex);
            batches.swap(queue);
        }
        // A waiting update goes on even when an earlier one took its batch, so the hooks still run
        // for that signal.
        if (batches.empty() && !wait)
            return !stop;

        BeginUpdate();
        for (const auto& batch : batches)
        {
            for (const auto& command : *batch)
            {
                if (stop)
                    return false;
                // Calling an empty std::function would throw std::bad_function_call.
                if (command)
                    RunCommand(command);
            }
        }
        // Frees the closures and what they captured before EndUpdate runs and the empty result is
        // posted.
        batches.clear();
        EndUpdate();
        if (postEmptyResult)
            PostResult(nullptr);
        return !stop;
    }

    void ThreadManager::Finish()
    {
        if (isInline)
            return;
        if (!worker)
        {
            if (workerCreated)
                return;
            StartWorker();
        }
        if (worker->GetState() != Thread::Running)
            return;
        // With no submission so far, the commands added are discarded. Closing the run first puts
        // it into the batch that is thrown away, so it cannot slip in ahead of the stop command.
        if (!submitted)
        {
            OptionalScope guard(commandMutex.get());
            CloseRun();
            current = NewBatch();
        }
        // The worker runs this last; Finish waits for it, so the manager is still alive then.
        AddCommand([this] { stop = true; });
        Submit();
        worker->Wait(0);
    }

    void ThreadManager::StartWorker()
    {
        auto self = std::static_pointer_cast<ThreadManager>(SharedFromThis());
        if (!self)
            RuntimeError("A thread manager must be held by a shared pointer.");
        worker = CreateThread(&ThreadManager::WorkerRoutine, std::make_shared<WorkerLink>(self, batchSignal), true);
        workerCreated = true;
    }

    std::shared_ptr<Object> ThreadManager::WorkerRoutine(std::shared_ptr<Object> data)
    {
        const auto link = std::static_pointer_cast<WorkerLink>(std::move(data));
        while (true)
        {
            link->batchSignal->Wait();
            // Only held while a batch runs; between batches the main thread may let go of the manager.
            const auto manager = link->manager.lock();
            if (!manager || !manager->RunWorkerUpdate())
                break;
        }
        return {};
    }

    bool ThreadManager::RunWorkerUpdate()
    {
        batchSignalTaken = true;
        std::exception_ptr error;
        try
        {
            return Update(true);
        }
        catch (...)
        {
            error = std::current_exception();
        }
        // Handed over outside the handler and by move, so the main thread ends up owning the exception alone.
        {
            Mutex::Scope guard(*resultsMutex);
            // The first failure is kept until a getter fetches it; later ones are dropped
            // meanwhile.
            if (!workerError)
                workerError = std::move(error);
        }
        error = nullptr;
        // Wakes a WaitResult that would otherwise sleep on, since a failed update may have posted
        // nothing.
        resultSignal->Signal();
        return !stop;
    }

    std::shared_ptr<ThreadManager> CreateThreadManager()
    {
        auto manager = std::make_shared<ThreadManager>();
        // The empty result is a null pointer, which GetResult also returns when nothing is there;
        // HasResults tells the two apart.
        manager->postEmptyResult = true;
        return manager;
    }
}
