#pragma once

// Streams over given bytes for the stream tests: a file stream on a file in a temporary folder, or a buffer stream.

#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "io/Stream.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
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

    // A file stream over a file holding `bytes`, opened with the given permissions.
    inline std::shared_ptr<Stream> OpenFileStream(const TempFolder& temp, const std::string& bytes, bool readable = true,
                                                  bool writable = true)
    {
        static int files = 0;
        const std::string path = temp.Write("stream" + std::to_string(++files), bytes);
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        if (!file)
            return nullptr;
        auto stream = std::make_shared<Stream>();
        stream->Attach(file, WString(path), readable, writable);
        return stream;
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
