#pragma once

#include "core/Object.h"
#include "core/WString.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace sol
{
    class state;
}

namespace Vornek
{
    class PipeStream;

    enum ProcessStatus
    {
        PROCESS_RUNNING = 0,
        PROCESS_FINISHED = 1,
    };

    // A child program with its standard input, output and error on pipes, offered as streams. Nothing runs in the
    // background: output is collected when a stream's size is asked, while Wait waits, and while the input stream
    // waits for the child to take its bytes.
    class Process : public Object
    {
    public:
        Process();
        Process(const Process&) = delete;
        Process& operator=(const Process&) = delete;
        // As Close: a child still running is killed.
        ~Process() override;

        // The child's process id; 0 before start and after Close.
        virtual int64_t GetHandle();
        virtual ProcessStatus GetStatus();
        // Waits until the child has ended, collecting its output and errors meanwhile; its exit code (128 + the
        // signal number when a signal ended it). 0 without a child.
        virtual int Wait();
        // Ends the relationship: kills a child still running (the result is then 0), collects what is left of its
        // output and closes the pipes; the collected bytes stay readable. The exit code, or 0.
        virtual int Close();

        // The child's standard output and error (readable) and standard input (writable).
        const std::shared_ptr<PipeStream>& GetOutputStream() const { return output; }
        const std::shared_ptr<PipeStream>& GetErrorStream() const { return error; }
        const std::shared_ptr<PipeStream>& GetInputStream() const { return input; }

        // Publishes "ProcessClass", "CreateProcess", "PROCESS_RUNNING" and "PROCESS_FINISHED".
        static void BindClass(sol::state* lua);

    private:
        friend std::shared_ptr<Process> CreateProcess(const WString& path, const WString& arguments);
        // The exit code once the child has ended.
        std::optional<int> Ended();
        void Collect();

        int id = 0;
        std::optional<int> exitCode;
        std::shared_ptr<PipeStream> output;
        std::shared_ptr<PipeStream> input;
        std::shared_ptr<PipeStream> error;
    };

    // Starts the program at `path` ("\" read as "/"; no search of PATH) with `arguments` split as a Windows
    // program splits its command line; no shell is involved. Empty when it cannot be started.
    std::shared_ptr<Process> CreateProcess(const WString& path, const WString& arguments = WString());
}
