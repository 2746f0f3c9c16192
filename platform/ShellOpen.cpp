/*
 * Starts programs without waiting for them to end. OpenWithDesktop passes its target to
 * StartProgram as the single argument of the current opener, whose name sits in one mutex-guarded
 * slot that SetDesktopOpener can change.
 */
#include "platform/ShellOpen.h"

#include "platform/ChildProcess.h"

#include <mutex>

namespace Vornek::Platform
{
    namespace
    {
        struct OpenerSlot
        {
            std::mutex mutex;
            std::string program = "xdg-open";
        };

        OpenerSlot& Slot()
        {
            static OpenerSlot slot;
            return slot;
        }

        // Returns a copy made under the lock, so the program can be started after the lock is
        // released.
        std::string Opener()
        {
            std::lock_guard lock(Slot().mutex);
            return Slot().program;
        }
    }

    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder)
    {
        std::vector<std::string> command{program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildOptions options;
        options.workingFolder = workingFolder;
        options.noInput = true;
        options.wait = false;
        return RunChild(command, options).started;
    }

    bool OpenWithDesktop(const std::string& target, const std::string& workingFolder)
    {
        // An empty target gives false before anything is started.
        return !target.empty() && StartProgram(Opener(), {target}, workingFolder);
    }

    std::string SetDesktopOpener(const std::string& program)
    {
        // One lock covers both the read and the write, so two simultaneous swaps cannot both
        // return the same previous name.
        std::lock_guard lock(Slot().mutex);
        std::string previous = Slot().program;
        Slot().program = program.empty() ? std::string("xdg-open") : program;
        return previous;
    }
}
