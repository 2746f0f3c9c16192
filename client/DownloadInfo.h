#pragma once

// An asynchronous file download with progress and cancel, polled by its owner.

#include "core/Object.h"
#include "core/WString.h"

#include <memory>

namespace Vornek
{
    class Mutex;
    class Thread;
}

namespace Vornek::Client
{
    class DownloadInfo : public Object
    {
    public:
        ~DownloadInfo() override = default;
        // False while the worker runs; afterwards whether the whole file arrived.
        virtual bool GetSuccess();
        // Asks the worker to stop at its next progress report; a cancelled download leaves no file.
        virtual void Cancel();
        // The fraction downloaded so far, 0 to 1.
        virtual float GetProgress();

        float progress = 0.0f;
        std::shared_ptr<Mutex> mutex;
        bool success = false;
        bool cancel = false;
        std::shared_ptr<Thread> thread;
        WString url;
        WString path;
    };

    // Starts downloading `url` into `path` on a worker thread and returns at once.
    std::shared_ptr<DownloadInfo> StartDownload(const WString& url, const WString& path);
}
