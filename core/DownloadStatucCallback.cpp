/*
 * Turns a transfer's byte counts into the fraction its callback expects and passes on the
 * callback's decision.
 */
#include "core/DownloadStatucCallback.h"

namespace Vornek
{
    DownloadStatucCallback::DownloadStatucCallback(DownloadCallback callback, std::shared_ptr<Object> extra)
        : extra(std::move(extra)), callback(callback)
    {
    }

    bool DownloadStatucCallback::OnProgress(uint64_t progress, uint64_t progressMax) const
    {
        // Without a callback nothing can cancel, so the transfer goes on.
        if (!callback)
            return true;
        const float fraction = progressMax == 0 ? 0.0f : static_cast<float>(progress) / static_cast<float>(progressMax);
        return callback(fraction, extra);
    }
}
