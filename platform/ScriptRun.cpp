/*
 * Runs a shell script as a child process and waits for its exit code, unless a runner has been
 * installed to take over. RunScript picks between the two; the runner sits in a mutex-guarded slot
 * that SetScriptRunner swaps.
 */
#include "platform/ScriptRun.h"

#include "platform/ChildProcess.h"

#include <mutex>

namespace Vornek::Platform
{
    namespace
    {
        struct RunnerSlot
        {
            std::mutex mutex;
            ScriptRunner runner;
        };

        RunnerSlot& Slot()
        {
            static RunnerSlot slot;
            return slot;
        }

        // "/opt/a/run.sh" gives "/opt/a" and "/run.sh" gives "/"; a path without a slash gives an
        // empty string.
        std::string FolderOf(const std::string& path)
        {
            const auto slash = path.find_last_of('/');
            if (slash == std::string::npos)
                return {};
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
    }

    int RunScriptDirectly(const std::string& script, bool elevated)
    {
        std::vector<std::string> command;
        if (elevated)
            command.push_back("pkexec");
        // The script is passed to sh as an argument, so the file needs no execute permission.
        command.push_back("/bin/sh");
        command.push_back(script);
        ChildOptions options;
        options.workingFolder = FolderOf(script);
        options.noInput = true;
        options.wait = true;
        const ChildResult result = RunChild(command, options);
        return result.started ? result.exitCode : -1;
    }

    int RunScript(const std::string& script, bool elevated)
    {
        // Copied under the lock but called outside it, so that a long script does not block
        // SetScriptRunner.
        ScriptRunner runner;
        {
            std::lock_guard lock(Slot().mutex);
            runner = Slot().runner;
        }
        return runner ? runner(script, elevated) : RunScriptDirectly(script, elevated);
    }

    ScriptRunner SetScriptRunner(ScriptRunner runner)
    {
        std::lock_guard lock(Slot().mutex);
        std::swap(runner, Slot().runner);
        return runner;
    }
}
