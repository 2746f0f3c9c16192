#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Vornek::Navigation
{
    class NavTileJob;

    // The worker threads a navigation mesh builds its tiles on: at most a fixed number, started as jobs arrive;
    // further jobs wait in order. The workers hold jobs only. Destroying the pool drops the jobs that have not
    // started (they finish without data) and waits for those that run.
    class NavBuildPool
    {
    public:
        explicit NavBuildPool(int maxworkers);
        NavBuildPool(const NavBuildPool&) = delete;
        NavBuildPool& operator=(const NavBuildPool&) = delete;
        ~NavBuildPool();

        void Submit(std::shared_ptr<NavTileJob> job);
        int MaxWorkers() const { return maxworkers; }
        // The most jobs that ever ran at one time.
        int PeakRunning();

    private:
        void Work();

        const int maxworkers;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::shared_ptr<NavTileJob>> queue;
        std::vector<std::thread> workers;
        int idle = 0;
        int running = 0;
        int peak = 0;
        bool stopping = false;
    };
}
