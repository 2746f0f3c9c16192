#pragma once

// Streams over given bytes for the stream tests: a file stream on a file in a temporary folder, or a buffer stream.

#include "core/FileQueries.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "core/Stream.h"
#include "tests/support/TempFolder.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Vornek::Testing
{
    enum class StreamKind
    {
        File,
        Buffer,
    };

    inline std::string KindName(const ::testing::TestParamInfo<StreamKind>& info)
    {
        return info.param == StreamKind::File ? "File" : "Buffer";
    }

    enum class Access
    {
        ReadWrite, // OpenFile
        ReadOnly, // ReadFile
        WriteOnly, // WriteFile, which empties the file
    };

    // A file stream over a new file in `temp` holding `bytes`, opened by the file function of `access`.
    inline std::shared_ptr<Stream> OpenFileStream(const TempFolder& temp, const std::string& bytes,
                                                  Access access = Access::ReadWrite)
    {
        static int files = 0;
        const WString path(temp.Write("stream" + std::to_string(++files), bytes));
        switch (access)
        {
        case Access::ReadOnly:
            return ReadFile(path);
        case Access::WriteOnly:
            return WriteFile(path);
        default:
            return OpenFile(path);
        }
    }

    inline std::shared_ptr<Stream> MakeStream(StreamKind kind, const TempFolder& temp, const std::string& bytes)
    {
        if (kind == StreamKind::File)
            return OpenFileStream(temp, bytes);
        auto buffer = CreateBuffer(bytes.size());
        buffer->Poke(0, bytes.data(), bytes.size());
        return CreateBufferStream(buffer);
    }

    // Every byte of the stream, read from its start; the position is left at the end.
    inline std::string Contents(Stream& stream)
    {
        stream.Seek(0);
        std::string bytes(stream.GetSize(), '\0');
        stream.Read(bytes.data(), bytes.size());
        return bytes;
    }

    // The message of the runtime error that `action` raises, or "" when it raises none.
    inline std::string ErrorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "";
    }
}
