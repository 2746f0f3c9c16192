/*
 * Joins a stream to a child process pipe. Update appends the bytes waiting in the pipe to the
 * buffer, from which the inherited reads take them; Write bypasses the buffer and sends bytes into
 * the pipe.
 */
#include "io/PipeStream.h"

#include "core/Print.h"
#include "io/Buffer.h"
#include "platform/ChildProcess.h"

namespace Vornek
{
    namespace
    {
        // How long one wait for a full input pipe lasts before the output pipes are looked at again.
        constexpr int writeWaitMilliseconds = 50;
    }

    PipeStream::PipeStream()
    {
        data = CreateBuffer(0);
    }

    PipeStream::~PipeStream()
    {
        Platform::ClosePipe(pipe);
    }

    uint64_t PipeStream::GetSize()
    {
        Update();
        return BufferStream::GetSize();
    }

    void PipeStream::Close()
    {
        Platform::ClosePipe(pipe);
        // A negative pipe makes Update and Write return early; the buffer is kept, so bytes
        // already collected can still be read.
        pipe = -1;
    }

    void PipeStream::Update()
    {
        if (pipe < 0 || !canread || ended)
            return;
        scratch.clear();
        if (Platform::ReadWaitingBytes(pipe, scratch, ended) == 0)
            return;
        if (!data)
            data = CreateBuffer(0);
        const uint64_t old = data->GetSize();
        data->Resize(old + scratch.size(), true);
        // Appends at the old end: 20 bytes arriving after 100 go to offset 100 and the size
        // becomes 120.
        data->Poke(old, scratch.data(), scratch.size());
    }

    uint64_t PipeStream::Write(const void* source, uint64_t count)
    {
        if (pipe < 0)
            return 0;
        if (!canwrite)
            RuntimeError(u"Stream does not have write permission.");
        const auto* bytes = static_cast<const char*>(source);
        uint64_t written = 0;
        while (written < count)
        {
            // May take only part: of 10 bytes, 4 accepted leaves 6 for the next round.
            const int64_t put = Platform::WriteWithoutBlocking(pipe, bytes + written, count - written);
            if (put < 0)
                break;
            written += static_cast<uint64_t>(put);
            if (written == count)
                break;
            // A child blocked on a full output pipe stops reading its input, so its output is
            // collected between attempts; otherwise both sides could wait forever.
            std::vector<int> readable;
            for (const auto& weak : collectWhileWriting)
            {
                if (const auto stream = weak.lock())
                    readable.push_back(stream->OpenPipe());
            }
            Platform::WaitForPipes(pipe, readable, writeWaitMilliseconds);
            for (const auto& weak : collectWhileWriting)
            {
                if (const auto stream = weak.lock())
                    stream->Update();
            }
        }
        return written;
    }
}
