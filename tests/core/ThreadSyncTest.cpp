#include "core/Mutex.h"
#include "core/Semaphore.h"
#include "core/Thread.h"

#include "tests/core/NumberObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Vornek;
using namespace std::chrono_literals;

namespace
{
    std::shared_ptr<Object> Double(std::shared_ptr<Object> data)
    {
        return std::make_shared<NumberObject>(std::static_pointer_cast<NumberObject>(data)->value * 2);
    }

    std::shared_ptr<Object> WaitForGate(std::shared_ptr<Object> data)
    {
        std::static_pointer_cast<Semaphore>(data)->Wait();
        return {};
    }
}

TEST(ThreadMutex, IsRecursiveAndExcludesOtherThreads)
{
    auto mutex = CreateMutex();
    mutex->Lock();
    mutex->Lock();
    mutex->Unlock();
    mutex->Unlock();

    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
            {
                Mutex::Scope outer(*mutex);
                Mutex::Scope inner(*mutex);
                ++counter;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(ThreadSemaphore, SignalBeforeWaitIsKeptAndSignalsDoNotCount)
{
    auto semaphore = CreateSemaphore();
    EXPECT_TRUE(semaphore->Signal());
    EXPECT_TRUE(semaphore->Signal());
    EXPECT_TRUE(semaphore->Wait()); // returns at once: the signal came first

    std::atomic<bool> woke = false;
    std::thread waiter([&] {
        semaphore->Wait();
        woke = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(woke) << "two signals before one wait must count as one";
    semaphore->Signal();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(ThreadState, GetResultOnUnstartedThreadIsEmptyAndDoesNotStartIt)
{
    auto thread = CreateThread(&Double, std::make_shared<NumberObject>(21), false);
    EXPECT_EQ(thread->GetResult(), nullptr);
    EXPECT_EQ(thread->GetState(), Thread::NotStarted);
}

TEST(ThreadState, WaitStartsAnUnstartedThreadAndKeepsTheEntryResult)
{
    auto thread = CreateThread(&Double, std::make_shared<NumberObject>(21), false);
    thread->Wait(0);
    EXPECT_EQ(thread->GetState(), Thread::Finished);
    auto result = std::dynamic_pointer_cast<NumberObject>(thread->GetResult());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->value, 42);
    EXPECT_TRUE(thread->Start()) << "a finished thread counts as started";
}

TEST(ThreadState, CallableFormRunsAndHasNoResult)
{
    std::atomic<int> runs = 0;
    auto thread = CreateThread([&] { ++runs; }, true);
    thread->Wait();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(thread->GetState(), Thread::Finished);
    EXPECT_EQ(thread->GetResult(), nullptr);
}

TEST(ThreadState, WaitWithTimeoutLeavesALongThreadRunning)
{
    auto gate = CreateSemaphore();
    auto thread = CreateThread(&WaitForGate, gate, true);
    thread->Wait(10);
    EXPECT_EQ(thread->GetState(), Thread::Running);
    EXPECT_EQ(thread->GetResult(), nullptr);
    gate->Signal();
    thread->Wait(0);
    EXPECT_EQ(thread->GetState(), Thread::Finished);
}

TEST(ThreadPriority, UnknownLevelRaisesInvalidValueAfterStarting)
{
    auto gate = CreateSemaphore();
    auto thread = CreateThread(&WaitForGate, gate, false);
    try
    {
        thread->SetPriority(2);
        FAIL() << "level 2 must raise";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Invalid value.");
    }
    EXPECT_EQ(thread->GetState(), Thread::Running);
    gate->Signal();
}

TEST(ThreadPriority, SettingTheCurrentLevelStartsTheThreadWithoutASystemCall)
{
    auto gate = CreateSemaphore();
    auto thread = CreateThread(&WaitForGate, gate, false);
    EXPECT_TRUE(thread->SetPriority(0));
    EXPECT_EQ(thread->GetState(), Thread::Running);
    EXPECT_TRUE(thread->SetPriority(-1)) << "lowering a priority needs no privilege";
    gate->Signal();
    thread->Wait();
}

TEST(ThreadState, MaxThreadsIsAtLeastOne)
{
    EXPECT_GE(MaxThreads(), 1);
}

TEST(ThreadLifetime, ReleasingARunningThreadWaitsForItsWork)
{
    std::atomic<bool> done = false;
    auto thread = CreateThread(
        [&] {
            std::this_thread::sleep_for(20ms);
            done = true;
        },
        true);
    thread.reset();
    EXPECT_TRUE(done);
}

TEST(ThreadLifetime, ThreadReleasedOnItsOwnWorkerDoesNotWaitForItself)
{
    auto holder = std::make_shared<std::shared_ptr<Thread>>();
    auto gate = CreateSemaphore();
    std::promise<void> released;
    auto thread = CreateThread(
        [holder, gate, &released] {
            gate->Wait();
            holder->reset(); // the last reference: the destructor runs on this very thread
            released.set_value();
        },
        false);
    *holder = thread;
    thread->Start();
    thread.reset();
    gate->Signal();
    EXPECT_EQ(released.get_future().wait_for(10s), std::future_status::ready);
}

TEST(ThreadLifetime, WaitOnItsOwnWorkerReturnsAtOnce)
{
    std::promise<void> waited;
    std::shared_ptr<Thread> thread;
    auto gate = CreateSemaphore();
    thread = CreateThread(
        [&] {
            gate->Wait();
            thread->Wait(0);
            waited.set_value();
        },
        true);
    gate->Signal();
    EXPECT_EQ(waited.get_future().wait_for(10s), std::future_status::ready);
    thread->Wait();
}

TEST(ThreadLifetime, ExceptionEscapingTheWorkEndsTheThreadNotTheProcess)
{
    auto thread = CreateThread([] { throw std::runtime_error("worker failed"); }, true);
    thread->Wait();
    EXPECT_EQ(thread->GetState(), Thread::Finished);
    ASSERT_TRUE(thread->GetException());
    EXPECT_THROW(std::rethrow_exception(thread->GetException()), std::runtime_error);
}
