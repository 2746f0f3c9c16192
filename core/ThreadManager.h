#pragma once

#include "core/Object.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace Vornek
{
    class Mutex;
    class Semaphore;
    class Thread;
}

namespace Vornek::Core
{
    class ThreadManager;
    // A plain manager that posts an empty result after every update it ran.
    std::shared_ptr<ThreadManager> CreateThreadManager();

    // Base of every worker thread fed by the main thread. The main thread appends commands to the current batch
    // and submits it; the worker (started by the first submission) runs whole batches in submission order between
    // BeginUpdate and EndUpdate and posts results, which the main thread polls (mode 0) or waits for (mode 1).
    // An inline manager has no worker: Submit runs the batch at once on the calling thread.
    //
    // Main thread: AddCommand ... Submit (per frame), GetResult / GetResults / WaitResult, Finish at shut-down.
    // Worker side (commands, hooks): PostResult.
    //
    // An exception that escapes a command on the worker does not end the process: the worker keeps serving
    // later batches, and the exception is thrown again on the main thread by the next GetResult, GetResults or
    // WaitResult. A manager dropped without Finish ends its worker after the batch in progress; batches that had
    // not started by then are dropped.
    class ThreadManager : public Object
    {
    public:
        using Command = std::function<void()>;
        using Batch = std::shared_ptr<std::vector<Command>>;

        // Values of mode.
        static constexpr int PolledResults = 0;
        static constexpr int WaitedResults = 1;

        ThreadManager();
        ThreadManager(const ThreadManager&) = delete;
        ThreadManager& operator=(const ThreadManager&) = delete;
        ~ThreadManager() override;

        // Sets stop: the worker abandons its batch before the next command and ends; a waiting WaitResult returns.
        virtual void Stop();
        // Mode 0: the oldest result (removed), or with latest the newest one (all are dropped); empty when none.
        virtual std::shared_ptr<Object> GetResult(bool latest = false);
        // Mode 1: the oldest result, waiting for one when none is there (unless inline). Results that arrived
        // together are kept for the following waits. Empty once the manager is stopped or was never submitted to.
        virtual std::shared_ptr<Object> WaitResult();
        // Any mode: moves every result into out, oldest first.
        virtual void GetResults(std::vector<std::shared_ptr<Object>>& out);
        virtual void PostResult(std::shared_ptr<Object> result);
        virtual void BeginUpdate();
        virtual void EndUpdate();
        virtual void AddCommand(Command command);
        virtual void Flush();
        virtual void Submit();
        // Mode 0: whether a result (or a worker's exception) is waiting.
        virtual bool HasResults();
        // Commands added but not run yet: the open batch's and those of the submitted batches.
        size_t CountWaitingCommands();
        // Runs every batch queued so far; false once the manager is stopping. Overrides call this first.
        virtual bool Update(bool wait);
        // Lets the worker run out what was submitted, then ends it and waits for it.
        virtual void Finish();

        bool IsStopped() const { return stop; }

    protected:
        std::atomic<bool> submitted{false};
        std::atomic<bool> stop{false};
        std::atomic<bool> workerCreated{false};
        std::shared_ptr<Semaphore> batchSignal;
        std::shared_ptr<Semaphore> resultSignal;
        int mode = PolledResults;
        std::shared_ptr<Mutex> commandMutex;
        std::vector<Batch> queue;
        Batch current;
        std::shared_ptr<Mutex> queueMutex;
        std::shared_ptr<Thread> worker;
        std::shared_ptr<Mutex> resultsMutex;
        std::vector<std::shared_ptr<Object>> results;
        bool postEmptyResult = false;
        bool isInline = false;
        // Priority level given to the worker when it is created (the rendering manager raises it to 1).
        int workerPriority = 0;

        // Runs one command of a batch; a manager that guards its commands overrides this rather than wrapping each
        // command in another closure as it is added.
        virtual void RunCommand(const Command& command) { command(); }

        // A manager that gathers small changes sent every frame into a packed run (one command for many changes)
        // closes the run here and returns its command (empty without one). AddCommand and Submit ask for it, with
        // the command lock held, before the command is added and before the batch goes, so the run keeps its
        // place among the commands; a subclass that replaces AddCommand does the same.
        virtual Command TakeRun() { return {}; }
        // Whether a run is open (it counts as one waiting command).
        virtual bool HasOpenRun() const { return false; }

    private:
        friend std::shared_ptr<ThreadManager> CreateThreadManager();

        static std::shared_ptr<Object> WorkerRoutine(std::shared_ptr<Object> data);
        void StartWorker();
        bool RunWorkerUpdate();
        void RethrowWorkerError();
        void RequireMode(int wanted) const;
        // Appends the open run's command, if any, to the current batch (command lock held).
        void CloseRun();

        // Guarded by resultsMutex.
        std::exception_ptr workerError;
        // Worker only: the worker routine already consumed batchSignal for the coming Update.
        bool batchSignalTaken = false;
    };
}
