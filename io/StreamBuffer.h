#pragma once

#include "io/Buffer.h"

#include <cstdint>
#include <memory>

namespace Vornek
{
    class Stream;

    // A window of a stream seen as a buffer: its bytes live in the stream, and every access seeks the stream to
    // the window, reads or writes, and seeks back. It has no memory of its own (Data is null) and cannot be
    // resized. It keeps its stream open while it lives.
    class StreamBuffer : public Buffer
    {
    public:
        StreamBuffer() = default;
        StreamBuffer(std::shared_ptr<Stream> stream, uint64_t offset, uint64_t size);

        void Poke(uint64_t offset, const void* source, uint64_t count) override;
        void Peek(uint64_t offset, void* destination, uint64_t count) override;
        char* Data() override;
        // Writes zero bytes over the window; the stream is left after it.
        void Clear() override;
        bool Resize(uint64_t size, bool grow = false) override;
        // The stream is left after the copied bytes.
        void CopyTo(uint64_t offset, std::shared_ptr<Buffer> destination, uint64_t destinationOffset,
                    uint64_t count) override;

        // Writes exactly the window to a new file; false when it cannot be created or there is no stream.
        bool Save(const WString& path) override;

        const std::shared_ptr<Stream>& GetStream() const { return stream; }
        uint64_t GetOffset() const { return offset; }

    private:
        // Seeks to `offset` within the window, runs `access`, and seeks back to where the stream was, also when
        // the access raised.
        template <typename Access>
        void AtWindowOffset(uint64_t offset, Access&& access);

        std::shared_ptr<Stream> stream;
        uint64_t offset = 0;
    };

    // A window over the whole stream; empty when there is no stream or it is empty.
    std::shared_ptr<StreamBuffer> CreateStreamBuffer(std::shared_ptr<Stream> stream);
    // A window of `size` bytes from `offset`; empty when there is no stream, it or the window is empty, or the
    // window reaches past the stream's end.
    std::shared_ptr<StreamBuffer> CreateStreamBuffer(std::shared_ptr<Stream> stream, uint64_t offset, uint64_t size);
}
