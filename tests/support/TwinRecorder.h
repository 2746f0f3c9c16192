#pragma once

// Listens to the render twins while a test runs: every twin operation that runs is kept as "Operation arguments"
// (see render/vulkan/TwinTrace.h), with the twin it ran on.

#include "render/vulkan/TwinTrace.h"

#include <mutex>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    class TwinRecorder
    {
    public:
        TwinRecorder()
        {
            Render::SetTwinListener([this](const Render::TwinCall& call) {
                std::lock_guard lock(mutex);
                calls.push_back(call);
            });
        }
        ~TwinRecorder() { Render::SetTwinListener(nullptr); }
        TwinRecorder(const TwinRecorder&) = delete;
        TwinRecorder& operator=(const TwinRecorder&) = delete;

        // "Operation arguments" of every call so far, oldest first.
        std::vector<std::string> Lines() const
        {
            std::lock_guard lock(mutex);
            std::vector<std::string> lines;
            for (const Render::TwinCall& call : calls)
                lines.push_back(Line(call));
            return lines;
        }

        // The lines of the calls that ran on one twin.
        std::vector<std::string> LinesOf(const void* twin) const
        {
            std::lock_guard lock(mutex);
            std::vector<std::string> lines;
            for (const Render::TwinCall& call : calls)
                if (call.twin == twin)
                    lines.push_back(Line(call));
            return lines;
        }

        std::vector<Render::TwinCall> Calls() const
        {
            std::lock_guard lock(mutex);
            return calls;
        }

        void Clear()
        {
            std::lock_guard lock(mutex);
            calls.clear();
        }

        static std::string Line(const Render::TwinCall& call)
        {
            return call.arguments.empty() ? call.operation : call.operation + " " + call.arguments;
        }

    private:
        mutable std::mutex mutex;
        std::vector<Render::TwinCall> calls;
    };
}
