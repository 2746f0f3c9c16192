/*
 * Swaps in a handler that copies each request into a list under a mutex, and puts the earlier
 * handler back on destruction, so nested recorders must end in the reverse of the order they were
 * made in.
 */
#pragma once

// Records the message boxes shown while it lives and answers each with a chosen answer.

#include "platform/MessageBox.h"

#include <mutex>
#include <vector>

namespace Vornek::Testing
{
    class MessageBoxRecorder
    {
    public:
        explicit MessageBoxRecorder(Platform::MessageBoxAnswer answer = Platform::MessageBoxAnswer::Cancel)
        {
            previous = Platform::SetMessageBoxHandler([this, answer](const Platform::MessageBoxRequest& request) {
                std::lock_guard lock(mutex);
                shown.push_back(request);
                return answer;
            });
        }

        ~MessageBoxRecorder() { Platform::SetMessageBoxHandler(previous); }

        // The installed handler holds this object's address, so the recorder must stay where it
        // was made.
        MessageBoxRecorder(const MessageBoxRecorder&) = delete;
        MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

        std::vector<Platform::MessageBoxRequest> Shown() const
        {
            std::lock_guard lock(mutex);
            return shown;
        }

    private:
        mutable std::mutex mutex;
        std::vector<Platform::MessageBoxRequest> shown;
        Platform::MessageBoxHandler previous;
    };
}
