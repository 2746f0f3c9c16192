#pragma once

#include "core/Object.h"

#include <cstdint>
#include <memory>

namespace Vornek
{
    // Progress callback of DownloadFile: the fraction done (0 while the size is unknown) and the caller's extra
    // object; false cancels the download.
    using DownloadCallback = bool (*)(float progress, std::shared_ptr<Object> extra);

    // Carries a download's progress callback and extra object for the length of one download, on the caller's
    // stack.
    class DownloadStatucCallback
    {
    public:
        DownloadStatucCallback(DownloadCallback callback, std::shared_ptr<Object> extra);

        // Reports one notification (connecting, redirecting or data); false when the callback cancels.
        bool OnProgress(uint64_t progress, uint64_t progressMax) const;

    private:
        std::shared_ptr<Object> extra;
        DownloadCallback callback;
    };
}
