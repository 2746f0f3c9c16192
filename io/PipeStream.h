#pragma once

#include "io/BufferStream.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Process;

    // A stream over the parent's end of a pipe to a child process. Bytes from the pipe collect in the stream's
    // buffer whenever its size is asked (reads, Eof), without ever blocking; read bytes stay in the buffer.
    // Writing sends bytes to the child and does not move the position.
    class PipeStream : public BufferStream
    {
    public:
        PipeStream();
        ~PipeStream() override;

        // Collects what the pipe holds, then gives the buffer's size.
        uint64_t GetSize() override;
        // Closes the pipe; the collected bytes stay readable.
        void Close() override;
        // 0 without a pipe or when the child no longer reads; raises "Stream does not have write permission." on
        // a stream the child writes to. Otherwise waits until the child has taken every byte, collecting meanwhile
        // what it writes to the streams of `collectWhileWriting`, so that a child busy writing its output never
        // waits for a parent busy writing its input.
        using BufferStream::Write;
        uint64_t Write(const void* source, uint64_t count) override;
        // Moves every byte waiting in the pipe into the buffer.
        virtual void Update();

        bool HasPipe() const { return pipe >= 0; }
        // The pipe while more bytes may come through it; -1 once the child has closed its end.
        int OpenPipe() const { return ended ? -1 : pipe; }

    private:
        friend class Process;
        friend std::shared_ptr<Process> CreateProcess(const WString& path, const WString& arguments);

        int pipe = -1;
        bool ended = false; // the writer closed its end and everything was collected
        std::vector<char> scratch;
        std::vector<std::weak_ptr<PipeStream>> collectWhileWriting;
    };
}
