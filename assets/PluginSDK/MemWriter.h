#pragma once

#include <cstdint>
#include <string>

namespace PluginSDK
{
    // Writes bytes, values and text into memory: either a block of its own that grows as needed (30 percent at a
    // time) or a fixed block of the caller's. Failures are thrown as C strings (const char*).
    class MemWriter
    {
    public:
        // A growing writer without a block yet.
        MemWriter();
        // A fixed writer over the caller's memory; it never grows and never frees it.
        MemWriter(void* data, uint64_t size);
        MemWriter(const MemWriter&) = delete;
        MemWriter& operator=(const MemWriter&) = delete;
        // A growing writer frees its block unless it was detached.
        ~MemWriter();

        // Hands the block to the caller (read GetData and GetSize first). The writer keeps its size and position;
        // a later write starts a new block.
        virtual void Detach();
        // The high-water mark of writing.
        virtual uint64_t GetSize();
        // No check and no growth: the next write extends the size to its end.
        virtual void Seek(uint64_t position);
        virtual uint64_t GetPosition();
        // The text's bytes, then one zero byte when `terminate`.
        virtual void WriteString(const std::string& text, bool terminate);
        // Two bytes per UTF-16 unit, then a zero unit when `terminate`.
        virtual void WriteWString(const std::u16string& text, bool terminate);
        virtual void Write(const void* source, uint64_t length);
        // Sets the size. Growing past the capacity reallocates to 1.3 times the new size; shrinking keeps the
        // block; 0 frees it. Throws "This writer cannot be resized" on a fixed writer and "Failed to allocate
        // memory" when the system has no memory left, in which case nothing changes.
        virtual void Resize(uint64_t newsize);
        virtual void* GetData();

        uint64_t GetCapacity() const { return capacity; }

        template <typename T>
        void Write(const T& value)
        {
            Write(&value, sizeof value);
        }

    private:
        unsigned char* data = nullptr;
        uint64_t size = 0;
        uint64_t position = 0;
        uint64_t capacity = 0;
        bool resizable = true;
    };
}
