/*
 * Tests how ThreadManager carries batches of commands to a worker thread and brings results and
 * exceptions back. Commands collect through AddCommand and Submit hands them over as one batch,
 * which runs between BeginUpdate and EndUpdate; results return through the polling calls or
 * through WaitResult, depending on the mode. Other tests cover stopping, finishing, inline running
 * and the release of a manager from either thread. Semaphores fix the order of events where timing
 * matters, and Eventually bounds the waits that have to poll. The last tests cover the command
 * buffer on its own, including Lua functions used as commands.
 */
#include "core/CommandBuffer.h"
#include "core/Semaphore.h"
#include "core/Thread.h"
#include "core/ThreadManager.h"
#include "scripting/sol/sol.h"

#include "tests/core/NumberObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Vornek;
using namespace Vornek::Core;
using namespace std::chrono_literals;

namespace
{
    struct Options
    {
        // Decides which calls may fetch results: HasResults and GetResult need PolledResults,
        // while WaitResult needs WaitedResults. The wrong kind raises "Wrong mode".
        int mode = ThreadManager::PolledResults;
        // Runs batches inside Submit on the calling thread, and no worker is created.
        bool runInline = false;
        // Posts a null result after a batch, so a test can see that a batch without results has
        // ended.
        bool postEmpty = false;
    };

    // A manager that counts its hooks and can report when it is destroyed.
    class TestManager : public ThreadManager
    {
    public:
        explicit TestManager(Options options = {})
        {
            mode = options.mode;
            isInline = options.runInline;
            postEmptyResult = options.postEmpty;
        }

        // Runs on whichever thread drops the last reference, and onDestroy lets a test find out
        // which one that was.
        ~TestManager() override
        {
            if (onDestroy)
                onDestroy();
        }

        void BeginUpdate() override { ++begins; }
        void EndUpdate() override { ++ends; }

        std::shared_ptr<Thread> Worker() const { return worker; }

        // Atomic because the hooks run on the worker while the test thread reads the counts.
        std::atomic<int> begins = 0;
        std::atomic<int> ends = 0;
        std::function<void()> onDestroy;
    };

    std::shared_ptr<TestManager> MakeManager(Options options = {})
    {
        return std::make_shared<TestManager>(options);
    }

    // An empty result means that nothing was thrown. Catching std::exception covers errors raised
    // by the manager as well as those thrown by commands.
    std::string ErrorText(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return "";
    }

    // Polls once a millisecond for up to ten seconds, so a broken manager fails the test instead
    // of hanging it.
    template<typename Condition>
    bool Eventually(Condition condition)
    {
        for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(1ms);
        }
        // One last look, in case the condition came true during the final sleep.
        return condition();
    }
}

TEST(ThreadManagerOrder, CommandsAndBatchesRunInOrderExactlyOnce)
{
    auto manager = MakeManager();
    std::vector<int> seen; // worker only until Finish returns
    constexpr int batches = 500;
    constexpr int perBatch = 10;
    for (int b = 0; b < batches; ++b)
    {
        // The value numbers commands across batches: batch 3, command 4 carries 34. A lost,
        // repeated or swapped command therefore shows up as a wrong number at its index.
        for (int c = 0; c < perBatch; ++c)
            manager->AddCommand([&seen, value = b * perBatch + c] { seen.push_back(value); });
        manager->Submit();
    }
    manager->Finish();
    ASSERT_EQ(seen.size(), static_cast<size_t>(batches * perBatch));
    for (int i = 0; i < batches * perBatch; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(ThreadManagerOrder, ResultsArriveInPostingOrderUnderLoad)
{
    auto manager = MakeManager();
    constexpr int total = 2000;
    for (int i = 0; i < total; ++i)
    {
        // The command holds a raw pointer, because a shared one would let the manager's own queue
        // keep it alive.
        manager->AddCommand([raw = manager.get(), i] { raw->PostResult(std::make_shared<NumberObject>(i)); });
        // Submits at 0, 7, 14 and so on, so after the first one a batch holds seven commands. The
        // last of these is at 1995, which leaves commands 1996 to 1999 to the Submit after the
        // loop.
        if (i % 7 == 0)
            manager->Submit();
    }
    manager->Submit();

    std::vector<int> received;
    std::vector<std::shared_ptr<Object>> chunk;
    ASSERT_TRUE(Eventually([&] {
        // Each call replaces the contents of chunk, so appending them to received never takes a
        // result twice.
        manager->GetResults(chunk);
        for (const auto& result : chunk)
            received.push_back(NumberOf(result));
        return received.size() == static_cast<size_t>(total);
    }));
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(received[i], i);
    manager->Finish();
}

TEST(ThreadManagerOrder, EmptySubmitStillWakesTheWorkerAndCallsBothHooks)
{
    auto manager = MakeManager({.mode = ThreadManager::WaitedResults, .postEmpty = true});
    manager->Submit();
    // The wait also orders the checks below: the empty result is posted after EndUpdate, so both
    // counts are final once it returns.
    EXPECT_EQ(manager->WaitResult(), nullptr);
    EXPECT_EQ(manager->begins, 1);
    EXPECT_EQ(manager->ends, 1);
    manager->Finish();
}

TEST(ThreadManagerStop, StopMidBatchSkipsTheRestAndEndUpdate)
{
    auto manager = MakeManager();
    auto gate = CreateSemaphore();
    auto reached = CreateSemaphore();
    std::atomic<int> ran = 0;
    // Parks the worker inside the first command, so that Stop is certain to arrive in the middle
    // of the batch.
    manager->AddCommand([&] {
        ++ran;
        reached->Signal();
        gate->Wait();
    });
    for (int i = 0; i < 9; ++i)
        manager->AddCommand([&] { ++ran; });
    manager->Submit();
    reached->Wait();
    // Stop must come before the gate opens, otherwise the worker could run on into the remaining
    // commands.
    manager->Stop();
    gate->Signal();
    // The counts are final only after the worker has ended. EndUpdate is not called for the
    // interrupted batch, so ends stays 0.
    manager->Worker()->Wait(0);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(manager->begins, 1);
    EXPECT_EQ(manager->ends, 0);
    EXPECT_TRUE(manager->IsStopped());

    manager->AddCommand([&] { ++ran; });
    manager->Submit();
    manager->Finish(); // returns at once: the worker has ended
    EXPECT_EQ(ran, 1) << "a stopped manager never runs later batches";
}

TEST(ThreadManagerStop, CommandThatStopsEndsTheWorker)
{
    auto manager = MakeManager();
    std::atomic<int> ran = 0;
    manager->AddCommand([&] { ++ran; });
    // Stop is called on the worker itself, so it must not wait for the worker to end. The command
    // after it is skipped, which leaves ran at 1.
    manager->AddCommand([raw = manager.get()] { raw->Stop(); });
    manager->AddCommand([&] { ++ran; });
    manager->Submit();
    manager->Worker()->Wait(0);
    EXPECT_EQ(ran, 1);
}

TEST(ThreadManagerFinish, NeverSubmittedManagerDiscardsItsCommands)
{
    auto manager = MakeManager();
    std::atomic<int> ran = 0;
    manager->AddCommand([&] { ++ran; });
    // Finish runs what was submitted, and commands that were only added are dropped. A worker
    // exists afterwards even though Submit was never called.
    manager->Finish();
    EXPECT_EQ(ran, 0);
    ASSERT_NE(manager->Worker(), nullptr);
    EXPECT_EQ(manager->Worker()->GetState(), Thread::Finished);
}

TEST(ThreadManagerFinish, RunsOutEverythingSubmittedAndASecondCallReturnsAtOnce)
{
    auto manager = MakeManager();
    std::atomic<int> ran = 0;
    for (int b = 0; b < 100; ++b)
    {
        manager->AddCommand([&] { ++ran; });
        manager->Submit();
    }
    // Unlike Stop, this lets all 100 waiting batches run before the worker ends.
    manager->Finish();
    EXPECT_EQ(ran, 100);
    EXPECT_EQ(manager->Worker()->GetState(), Thread::Finished);
    manager->Finish();
    EXPECT_EQ(ran, 100);
}

TEST(ThreadManagerInline, RunsTheBatchInsideSubmitOnTheCallingThread)
{
    auto manager = MakeManager({.runInline = true, .postEmpty = true});
    std::thread::id ranOn;
    manager->AddCommand([&] { ranOn = std::this_thread::get_id(); });
    manager->Submit();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(manager->Worker(), nullptr);
    EXPECT_EQ(manager->begins, 1);
    // True without waiting, because the batch and its empty result were complete when Submit
    // returned.
    EXPECT_TRUE(manager->HasResults());
    manager->Finish();
    EXPECT_EQ(manager->Worker(), nullptr);
}

TEST(ThreadManagerInline, CommandExceptionPropagatesOutOfSubmit)
{
    auto manager = MakeManager({.runInline = true});
    manager->AddCommand([] { throw std::runtime_error("inline failure"); });
    // With no worker in between, the exception leaves straight through Submit.
    EXPECT_EQ(ErrorText([&] { manager->Submit(); }), "inline failure");
    manager->AddCommand([] {});
    EXPECT_NO_THROW(manager->Submit()) << "the command lock is released after the exception";
}

TEST(ThreadManagerInline, WaitResultNeverBlocks)
{
    auto manager = MakeManager({.mode = ThreadManager::WaitedResults, .runInline = true});
    // No other thread could post a result later, so an empty queue gives null at once instead of
    // blocking.
    EXPECT_EQ(manager->WaitResult(), nullptr);
    manager->AddCommand([raw = manager.get()] { raw->PostResult(std::make_shared<NumberObject>(5)); });
    manager->Submit();
    EXPECT_EQ(NumberOf(manager->WaitResult()), 5);
}

TEST(ThreadManagerResults, GetResultTakesOldestOrNewest)
{
    auto manager = MakeManager({.runInline = true});
    auto postThree = [&] {
        for (int i = 1; i <= 3; ++i)
            manager->PostResult(std::make_shared<NumberObject>(i));
    };
    postThree();
    // Taking the newest result also throws away the older ones: 3 is returned, 1 and 2 are gone
    // and the queue is empty.
    EXPECT_EQ(NumberOf(manager->GetResult(true)), 3);
    EXPECT_FALSE(manager->HasResults());
    EXPECT_EQ(manager->GetResult(), nullptr);

    postThree();
    EXPECT_EQ(NumberOf(manager->GetResult(false)), 1);
    // The 99 shows that GetResults replaces what the vector held, since only 2 and 3 are left in
    // it.
    std::vector<std::shared_ptr<Object>> rest{std::make_shared<NumberObject>(99)};
    manager->GetResults(rest);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(NumberOf(rest[0]), 2);
    EXPECT_EQ(NumberOf(rest[1]), 3);
}

TEST(ThreadManagerResults, WrongModeOperationsRaise)
{
    auto polled = MakeManager();
    auto waited = MakeManager({.mode = ThreadManager::WaitedResults});
    EXPECT_EQ(ErrorText([&] { polled->WaitResult(); }), "Wrong mode");
    EXPECT_EQ(ErrorText([&] { waited->GetResult(); }), "Wrong mode");
    EXPECT_EQ(ErrorText([&] { waited->HasResults(); }), "Wrong mode");
}

TEST(ThreadManagerResults, TwoResultsBeforeOneWaitAreBothDelivered)
{
    auto manager = MakeManager({.mode = ThreadManager::WaitedResults});
    auto posted = CreateSemaphore();
    // The semaphore is captured by value, so the command shares ownership of it.
    manager->AddCommand([raw = manager.get(), posted] {
        raw->PostResult(std::make_shared<NumberObject>(1));
        raw->PostResult(std::make_shared<NumberObject>(2));
        posted->Signal();
    });
    manager->Submit();
    // Both results are in the queue before the first wait. A wake-up signal that merged the two
    // posts into one would leave the second WaitResult hanging.
    posted->Wait();
    EXPECT_EQ(NumberOf(manager->WaitResult()), 1);
    EXPECT_EQ(NumberOf(manager->WaitResult()), 2);
    manager->Finish();
}

TEST(ThreadManagerResults, OneResultPerWaitAcrossManySteps)
{
    auto manager = MakeManager({.mode = ThreadManager::WaitedResults});
    for (int step = 0; step < 1000; ++step)
    {
        manager->AddCommand([raw = manager.get(), step] { raw->PostResult(std::make_shared<NumberObject>(step)); });
        manager->Submit();
        // Waiting in lockstep shows a surplus or missing wake-up at once, as a null result, a
        // wrong number or a hang.
        ASSERT_EQ(NumberOf(manager->WaitResult()), step);
    }
    manager->Finish();
}

TEST(ThreadManagerResults, WaitResultDoesNotHangOnStop)
{
    auto manager = MakeManager({.mode = ThreadManager::WaitedResults});
    manager->AddCommand([raw = manager.get()] {
        // The delay makes it likely that the main thread is already blocked in WaitResult when
        // Stop arrives, which is the case that has to wake it.
        std::this_thread::sleep_for(20ms);
        raw->Stop();
    });
    manager->Submit();
    EXPECT_EQ(manager->WaitResult(), nullptr);
    manager->Finish();
}

TEST(ThreadManagerResults, WaitResultBeforeAnySubmitDoesNotHang)
{
    auto manager = MakeManager({.mode = ThreadManager::WaitedResults});
    // With no batch submitted nothing can post a result, so the call must return null rather than
    // wait.
    EXPECT_EQ(manager->WaitResult(), nullptr);
}

TEST(ThreadManagerErrors, CommandExceptionReachesTheMainThreadAndTheWorkerGoesOn)
{
    auto manager = MakeManager({.postEmpty = true});
    std::atomic<int> ran = 0;
    manager->AddCommand([] { throw std::runtime_error("command failed"); });
    manager->AddCommand([&] { ++ran; });
    manager->Submit();
    ASSERT_TRUE(Eventually([&] { return manager->HasResults(); }));
    // The worker's exception is kept and thrown again on the thread that asks for a result.
    EXPECT_EQ(ErrorText([&] { manager->GetResult(); }), "command failed");
    EXPECT_EQ(ran, 0) << "the rest of the failed batch is abandoned";

    manager->AddCommand([&] { ++ran; });
    manager->Submit();
    manager->Finish();
    EXPECT_EQ(ran, 1);
    // The error was delivered once and must not come up again. What is left is the empty result of
    // the later batch.
    EXPECT_NO_THROW(manager->GetResult());
}

TEST(ThreadManagerErrors, CommandExceptionWakesAWaitingMainThread)
{
    auto manager = MakeManager({.mode = ThreadManager::WaitedResults});
    manager->AddCommand([] { throw std::runtime_error("step failed"); });
    manager->Submit();
    // A failed batch posts no result of its own, so the exception itself has to wake the waiting
    // thread.
    EXPECT_EQ(ErrorText([&] { manager->WaitResult(); }), "step failed");
    manager->AddCommand([raw = manager.get()] { raw->PostResult(std::make_shared<NumberObject>(7)); });
    manager->Submit();
    EXPECT_EQ(NumberOf(manager->WaitResult()), 7);
    manager->Finish();
}

TEST(ThreadManagerLifetime, ManagerDroppedWithoutFinishEndsItsWorker)
{
    auto manager = MakeManager();
    manager->AddCommand([] {});
    manager->Submit();
    // Kept apart from the manager so that the worker's state can still be read once the manager is
    // gone.
    auto worker = manager->Worker();
    std::weak_ptr<ThreadManager> weak = manager;
    manager.reset();
    EXPECT_TRUE(Eventually([&] { return weak.expired() && worker->GetState() == Thread::Finished; }));
}

TEST(ThreadManagerLifetime, ManagerReleasedOnItsOwnWorkerDoesNotWaitForItself)
{
    auto manager = MakeManager();
    std::promise<std::thread::id> destroyedOn;
    // Reports the destroying thread through a promise, which the main thread can wait on with a
    // time limit.
    manager->onDestroy = [&] { destroyedOn.set_value(std::this_thread::get_id()); };
    auto inBatch = CreateSemaphore();
    auto gate = CreateSemaphore();
    manager->AddCommand([&] {
        inBatch->Signal();
        gate->Wait();
    });
    manager->Submit();
    // The worker must be inside the batch before the reference below is dropped, otherwise the
    // manager could be destroyed on this thread.
    inBatch->Wait();
    manager.reset(); // the worker now holds the last reference
    gate->Signal();
    auto future = destroyedOn.get_future();
    // A destructor that waited for its own worker would never finish, and this limit turns that
    // into a failure.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(ThreadManagerPlain, CreateThreadManagerPostsAnEmptyResultPerUpdate)
{
    auto manager = CreateThreadManager();
    manager->AddCommand([] {});
    manager->Submit();
    ASSERT_TRUE(Eventually([&] { return manager->HasResults(); }));
    // The result is null by design: it marks the end of an update and carries no data.
    EXPECT_EQ(manager->GetResult(), nullptr);
    manager->Finish();
}

TEST(ThreadManagerStress, ManyManagersStopAndFinish)
{
    for (int round = 0; round < 50; ++round)
    {
        std::vector<std::shared_ptr<TestManager>> managers;
        // Managers 0 and 2 are polled and 1 and 3 are waited, so stopping the first two covers
        // both modes.
        for (int m = 0; m < 4; ++m)
            managers.push_back(MakeManager({.mode = m % 2 ? ThreadManager::WaitedResults : ThreadManager::PolledResults}));
        std::atomic<int> ran = 0;
        for (int b = 0; b < 20; ++b)
        {
            for (auto& manager : managers)
            {
                for (int c = 0; c < 5; ++c)
                    manager->AddCommand([&] { ++ran; });
                manager->Submit();
            }
        }
        managers[0]->Stop();
        managers[1]->Stop();
        // Its commands post nothing, so it is the stop that makes this return null.
        EXPECT_EQ(managers[1]->WaitResult(), nullptr);
        // All workers must have ended before ran goes out of scope, since the commands refer to
        // it. The second Finish checks that repeating it does no harm.
        for (auto& manager : managers)
        {
            manager->Finish();
            manager->Finish();
        }
        // The two managers left running contribute 20 batches of 5 each, or 200 in all. The
        // stopped ones may have run anything from none to all of theirs, so the total lies between
        // 200 and 400.
        EXPECT_GE(ran, 2 * 20 * 5);
        EXPECT_LE(ran, 4 * 20 * 5);
        managers[2].reset();
        managers.clear();
    }
}

TEST(ThreadCommandBuffer, ExecuteRunsInOrderAndClears)
{
    auto buffer = CreateCommandBuffer();
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i)
        buffer->AddCommand([&seen, i] { seen.push_back(i); });
    EXPECT_EQ(buffer->CountCommands(), 3);
    // With false the commands stay in the buffer, so the next Execute runs the same three again
    // and seen holds the sequence twice.
    EXPECT_EQ(buffer->Execute(false), 3);
    EXPECT_EQ(buffer->CountCommands(), 3);
    EXPECT_EQ(buffer->Execute(true), 3);
    EXPECT_EQ(buffer->CountCommands(), 0);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST(ThreadCommandBuffer, EmptyCommandThrowsBadFunctionCall)
{
    auto buffer = CreateCommandBuffer();
    // An empty function is accepted here, and the failure comes when the buffer runs it.
    buffer->AddCommand(std::function<void()>());
    EXPECT_THROW(buffer->Execute(), std::bad_function_call);
}

TEST(ThreadCommandBuffer, CommandsMayChangeTheBufferWhileItRuns)
{
    auto buffer = CreateCommandBuffer();
    int ran = 0;
    // Execute runs the four commands present at its start, and the 400 added meanwhile stay for
    // later, which makes 404. Adding that many can move the buffer's storage, so a running command
    // must not depend on its place there.
    for (int i = 0; i < 4; ++i)
        buffer->AddCommand([&] {
            ++ran;
            for (int k = 0; k < 100; ++k)
                buffer->AddCommand([] {});
        });
    EXPECT_EQ(buffer->Execute(), 4);
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(buffer->CountCommands(), 404);

    auto clearing = CreateCommandBuffer();
    clearing->AddCommand([&] { clearing->Clear(); });
    clearing->AddCommand([&] { ++ran; });
    // The return value is the number of commands at the start, so it is 2 although the second one
    // was cleared before its turn.
    EXPECT_EQ(clearing->Execute(), 2);
    EXPECT_EQ(ran, 4) << "a cleared command does not run";
}

TEST(ThreadCommandBuffer, LuaFunctionsRunProtectedAndTheirErrorsAreDropped)
{
    sol::state lua;
    lua.open_libraries();
    // The function bump returns two values that nobody uses, so running it also tests whether the
    // buffer removes them from the Lua stack.
    lua.script("count = 0 handled = '' "
               "function bump() count = count + 1 return 1, 2 end "
               "function fail() error('boom') end "
               "function handler(message) handled = message return message end");
    auto buffer = CreateCommandBuffer();
    buffer->AddCommand(lua.get<sol::protected_function>("bump"));
    // The second argument is the error handler, which stores the message in a global the test can
    // read.
    buffer->AddCommand(sol::protected_function(lua.get("fail"), lua.get("handler")));
    buffer->AddCommand(lua.get<sol::protected_function>("bump"));
    // The failing command is counted as well.
    EXPECT_EQ(buffer->Execute(true), 3);
    EXPECT_EQ(lua.get<int>("count"), 2) << "a failing command does not stop the others";
    EXPECT_NE(lua.get<std::string>("handled").find("boom"), std::string::npos) << "the error went to the handler";
    // Neither return values nor error messages may stay behind, or the Lua stack would grow with
    // each run.
    EXPECT_EQ(lua.stack_top(), 0);
}
