/*
 * Starts a child program, follows it until it ends and collects what it writes. CreateProcess
 * hands the child's id and pipes to a new Process; Wait and Close then work through Ended, which
 * remembers the exit code, and Collect, which fills the two readable streams. An id of 0 marks a
 * process without a child, before the start and after Close.
 */
#include "io/Process.h"

#include "io/PipeStream.h"
#include "platform/ChildProcess.h"

namespace Vornek
{
    namespace
    {
        constexpr int waitSliceMilliseconds = 20;
    }

    Process::Process()
        : output(std::make_shared<PipeStream>()), input(std::make_shared<PipeStream>()),
          error(std::make_shared<PipeStream>())
    {
        output->canwrite = false;
        error->canwrite = false;
        input->canread = false;
    }

    Process::~Process()
    {
        Close();
    }

    int64_t Process::GetHandle()
    {
        return id;
    }

    std::optional<int> Process::Ended()
    {
        // A child can be reaped only once, so its code is kept and later calls answer from
        // exitCode.
        if (!exitCode && id != 0)
            exitCode = Platform::ReapIfEnded(id);
        return exitCode;
    }

    ProcessStatus Process::GetStatus()
    {
        if (id == 0 || Ended())
            return PROCESS_FINISHED;
        return PROCESS_RUNNING;
    }

    void Process::Collect()
    {
        output->GetSize();
        error->GetSize();
    }

    int Process::Wait()
    {
        if (id == 0)
            return 0;
        while (!Ended())
        {
            // Pipes the child has closed are left out: they would wake the wait at once, every time.
            Platform::WaitForPipes(-1, {output->OpenPipe(), error->OpenPipe()}, waitSliceMilliseconds);
            Collect();
        }
        // Picks up what the child wrote between the last round and its end.
        Collect();
        return *exitCode;
    }

    int Process::Close()
    {
        if (id == 0)
            return 0;
        int result = 0;
        // Tests whether a code exists, not its value: a child that ended with 0 is not killed.
        if (const auto code = Ended())
            result = *code;
        else
            Platform::KillChild(id);
        // Must come before the streams close, while the pipes can still be read.
        Collect();
        output->Close();
        input->Close();
        error->Close();
        id = 0;
        return result;
    }

    std::shared_ptr<Process> CreateProcess(const WString& path, const WString& arguments)
    {
        const std::string program = path.Replace(u"\\", u"/").ToUtf8String();
        const auto child =
            Platform::StartChildProgram(program, Platform::SplitCommandLine(arguments.ToUtf8String()));
        if (!child)
            return nullptr;
        auto process = std::make_shared<Process>();
        process->id = child->id;
        process->input->pipe = child->input;
        process->output->pipe = child->output;
        process->error->pipe = child->error;
        process->input->collectWhileWriting = {process->output, process->error};
        return process;
    }
}
