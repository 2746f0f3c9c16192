#pragma once

#include "core/Print.h"
#include "core/Stream.h"
#include "core/WString.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

// What the format loaders share when they read files they cannot trust: every size is measured against the bytes
// the stream still holds before anything is read, allocated or sought, so a short or hostile file ends in an
// "Error: ..." line and false instead of a stream error.
namespace Vornek::Core::LoaderInput
{
    inline uint64_t Remaining(Stream& stream)
    {
        const uint64_t size = stream.GetSize();
        const uint64_t position = stream.GetPosition();
        return size > position ? size - position : 0;
    }

    inline bool ReadExactly(Stream& stream, void* bytes, uint64_t count)
    {
        return Remaining(stream) >= count && (count == 0 || stream.Read(bytes, count) == count);
    }

    // Moves forward by `count` bytes, or to the end when fewer remain; false when it had to stop short.
    inline bool Skip(Stream& stream, uint64_t count)
    {
        const uint64_t left = Remaining(stream);
        stream.Seek(stream.GetPosition() + (count < left ? count : left));
        return count <= left;
    }

    inline uint32_t Le32(const unsigned char* bytes)
    {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }

    inline uint16_t Le16(const unsigned char* bytes)
    {
        return uint16_t(bytes[0] | bytes[1] << 8);
    }

    inline bool Fail(const std::string& message)
    {
        Print(message);
        return false;
    }

    // The last guard of a loader: an exception that escapes its checks (a stream, a JSON parser, an allocation)
    // becomes one "Error: ..." line and a failed load.
    template <typename Body>
    bool Guarded(const char* what, Body&& body)
    {
        try
        {
            return body();
        }
        catch (const std::exception& error)
        {
            return Fail(std::string("Error: Failed to read ") + what + ": " + error.what());
        }
    }
}
