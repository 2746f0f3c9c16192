/*
 * Runs tile jobs on worker threads that are started on demand. Submit queues a job and adds a
 * thread when no worker is idle and the limit allows it; Work takes jobs from the front, runs them
 * with the mutex released and marks them finished even after an exception. One mutex guards the
 * queue, the counters and the stop flag.
 */
#include "physics/navigation/NavBuildPool.h"

#include "physics/navigation/NavTileJob.h"

#include <algorithm>

namespace Vornek::Navigation
{
    NavBuildPool::NavBuildPool(int maxworkers) : maxworkers(std::max(1, maxworkers)) {}

    NavBuildPool::~NavBuildPool()
    {
        std::deque<std::shared_ptr<NavTileJob>> dropped;
        {
            std::lock_guard lock(mutex);
            stopping = true;
            dropped.swap(queue);
        }
        wake.notify_all();
        // A job that never ran must still be marked, or code polling it would wait for good.
        for (auto& job : dropped)
            job->MarkFinished();
        for (auto& worker : workers)
            worker.join();
    }

    void NavBuildPool::Submit(std::shared_ptr<NavTileJob> job)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(job));
            if (idle == 0 && int(workers.size()) < maxworkers)
                workers.emplace_back([this] { Work(); });
        }
        wake.notify_one();
    }

    int NavBuildPool::PeakRunning()
    {
        std::lock_guard lock(mutex);
        return peak;
    }

    void NavBuildPool::Work()
    {
        std::unique_lock lock(mutex);
        for (;;)
        {
            ++idle;
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            --idle;
            // The wait ends only for a job or for stopping, so an empty queue here means the pool
            // is stopping.
            if (queue.empty())
                return;
            auto job = std::move(queue.front());
            queue.pop_front();
            peak = std::max(peak, ++running);
            lock.unlock();
            try
            {
                job->Run();
            }
            catch (...)
            {
                // A failed build leaves the tile without data, as any failed stage does.
            }
            job->MarkFinished();
            // Let go before the next wait, so that an idle worker keeps no job alive.
            job.reset();
            lock.lock();
            --running;
        }
    }
}
