#pragma once

// A rendering thread manager that keeps the commands added to it instead of batching them, installed as the engine's
// rendering thread manager for as long as it lives. Run() executes the kept commands in order on the calling thread,
// as the render thread would once the batch was submitted.

#include "assets/GameEngine.h"
#include "render/RenderingThreadManager.h"

#include <functional>
#include <memory>
#include <vector>

namespace Vornek::Testing
{
    class RecordingRenderThread
    {
    public:
        class Manager : public Core::RenderingThreadManager
        {
        public:
            Manager() { makesdevice = false; }
            void AddCommand(Command command) override
            {
                TakeOpenRun();
                commands.push_back(std::move(command));
            }
            bool OpenRun() const { return HasOpenRun(); }
            // The boxes sent since the last command go as one command, in their place.
            void TakeOpenRun()
            {
                if (Command run = TakeRun())
                    commands.push_back(std::move(run));
            }
            // A submit only counts: Run() plays the render thread.
            void Submit() override { ++submits; }
            std::vector<Command> commands;
            int submits = 0;
        };

        RecordingRenderThread() : manager(std::make_shared<Manager>())
        {
            Core::GameEngine* engine = Core::GetGameEngine();
            previous = engine->renderingthread;
            engine->renderingthread = manager;
        }
        ~RecordingRenderThread()
        {
            try
            {
                Run();
            }
            catch (...)
            {
            }
            Core::GetGameEngine()->renderingthread = previous;
        }
        RecordingRenderThread(const RecordingRenderThread&) = delete;
        RecordingRenderThread& operator=(const RecordingRenderThread&) = delete;

        // Commands added and not yet run.
        size_t Pending() const { return manager->commands.size() + (manager->OpenRun() ? 1 : 0); }

        // Runs the pending commands in the order they were added (commands they add run too).
        void Run()
        {
            manager->TakeOpenRun();
            while (!manager->commands.empty())
            {
                std::vector<Core::ThreadManager::Command> batch;
                batch.swap(manager->commands);
                for (auto& command : batch)
                    command();
                manager->TakeOpenRun();
            }
        }

        // Submits so far.
        int Submits() const { return manager->submits; }

        // Drops the pending commands without running them.
        void Discard()
        {
            manager->TakeOpenRun();
            manager->commands.clear();
        }

    private:
        std::shared_ptr<Manager> manager;
        std::shared_ptr<Core::RenderingThreadManager> previous;
    };
}
