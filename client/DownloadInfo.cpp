/*
 * Runs a file download on a worker thread and lets its owner poll or cancel it. The job object is
 * shared by both threads: progress and the cancel flag pass between them under its mutex, while
 * the result is read only once the thread has finished.
 */
#include "client/DownloadInfo.h"

#include "core/Downloads.h"
#include "core/FileOperations.h"
#include "core/Mutex.h"
#include "core/Thread.h"

namespace Vornek::Client
{
    namespace
    {
        bool DownloadProgressCallback(float fraction, std::shared_ptr<Object> extra)
        {
            const auto job = std::dynamic_pointer_cast<DownloadInfo>(extra);
            if (!job)
                return true;
            Mutex::Scope hold(*job->mutex);
            job->progress = fraction;
            // Returning false is how a cancel reaches the running transfer.
            return !job->cancel;
        }

        std::shared_ptr<Object> DownloadThread(std::shared_ptr<Object> data)
        {
            const auto job = std::static_pointer_cast<DownloadInfo>(data);
            job->success = DownloadFile(job->url, job->path, DownloadProgressCallback, job);
            bool cancelled = false;
            {
                // A cancel can come after the last progress report, so the flag is read again; the
                // file is then deleted even if it arrived whole.
                Mutex::Scope hold(*job->mutex);
                cancelled = job->cancel;
            }
            if (cancelled)
            {
                DeleteFile(job->path);
                job->success = false;
            }
            return nullptr;
        }
    }

    bool DownloadInfo::GetSuccess()
    {
        // success is written without the mutex, so it must not be read before the worker has
        // ended.
        if (!thread || thread->GetState() != Thread::Finished)
            return false;
        return success;
    }

    void DownloadInfo::Cancel()
    {
        Mutex::Scope hold(*mutex);
        cancel = true;
    }

    float DownloadInfo::GetProgress()
    {
        Mutex::Scope hold(*mutex);
        return progress;
    }

    std::shared_ptr<DownloadInfo> StartDownload(const WString& url, const WString& path)
    {
        auto job = std::make_shared<DownloadInfo>();
        job->url = url;
        job->path = path;
        // The mutex must exist before the thread starts, because the worker locks it.
        job->mutex = CreateMutex();
        job->thread = CreateThread(DownloadThread, job, true);
        return job;
    }
}
