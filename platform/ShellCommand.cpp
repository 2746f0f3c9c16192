/*
 * Runs a shell command through RunChild and, when the caller wants the output, lets the child
 * write into a temporary file that ReadFromStart reads back once the child has ended.
 */
#include "platform/ShellCommand.h"

#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Vornek::Platform
{
    namespace
    {
        std::string ReadFromStart(int descriptor)
        {
            std::string text;
            // The child writes through the same open file, so the offset stands at the end of its
            // output and has to go back to 0 first.
            if (lseek(descriptor, 0, SEEK_SET) != 0)
                return text;
            char buffer[4096];
            for (;;)
            {
                const ssize_t count = read(descriptor, buffer, sizeof(buffer));
                // Only end of file or a real error ends the loop; a read interrupted by a signal
                // is tried again.
                if (count > 0)
                    text.append(buffer, static_cast<std::size_t>(count));
                else if (count == 0 || errno != EINTR)
                    break;
            }
            return text;
        }
    }

    int RunShellCommand(const std::string& command, std::string* output, const std::string& captureFolder)
    {
        const std::vector<std::string> arguments{"/bin/sh", "-c", command};
        if (!output)
            return RunChild(arguments).exitCode;
        // mkostemp writes the chosen name over the X's, so this string must be writable and is the
        // one to unlink later.
        std::string name = (captureFolder.empty() ? std::string("/tmp") : captureFolder) + "/command-XXXXXX";
        const int file = mkostemp(name.data(), O_CLOEXEC);
        if (file < 0)
            return -1;
        ChildOptions options;
        options.outputDescriptor = file;
        const int code = RunChild(arguments, options).exitCode;
        *output = ReadFromStart(file);
        close(file);
        unlink(name.c_str());
        return code;
    }
}
