#pragma once

// One install job: brings the installed engine and editor up to the file set of one release channel. The worker
// asks the web service for the channel's file list, downloads every file that is missing or older into the
// downloads folder and prepares the install script; the main thread completes the job afterwards.

#include "client/InstallScript.h"
#include "core/Object.h"
#include "core/WString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Vornek
{
    class Mutex;
}

namespace Vornek::Client
{
    class InstallJob : public Object
    {
    public:
        // The installed files relative to the install folder, for the uninstall record.
        std::set<std::string> files;
        // The job's error text; empty while all goes well.
        WString error;
        // Prepared by the worker; filled once the file list arrived.
        std::optional<InstallScript> script;
        WString installPath;
        // The channel's name.
        WString version;
        // Guards cancel, progress and progressChanged.
        std::shared_ptr<Mutex> mutex;
        bool cancel = false;
        // "lastUpdateTime" when the job started (0 for a fresh install): archives not newer are not unpacked again.
        uint64_t lastUpdateTime = 0;
        // The current file's transfer, as last reported.
        float progress = 0.0f;
        int32_t fileSize = 0;
        bool progressChanged = false;
        // Told the overall fraction of bytes fetched, on the worker thread (the owner guards what it touches).
        std::function<void(float fraction)> reportOverall;

        // Sets the cancel flag under the job's lock.
        void Cancel();
        bool Cancelled();
    };

    // Makes a job for `version` to be installed into `installPath`.
    std::shared_ptr<InstallJob> MakeInstallJob(const WString& installPath, const WString& version, uint64_t lastUpdateTime);

    // The pauses before the second, third and fourth try of a download, in milliseconds.
    extern std::array<int, 3> downloadRetryPauses;

    // The worker's work: true when every file is in place and the script prepared; false with `error` set.
    bool DownloadAndPrepare(InstallJob& job);
    // The job's thread entry: a String "success" or "fail".
    std::shared_ptr<Object> InstallWorker(std::shared_ptr<Object> data);
    // The transfer callback of the job's downloads: notes the fraction and answers false once the job is cancelled.
    bool DownloadProgress(float fraction, std::shared_ptr<Object> extra);
}
