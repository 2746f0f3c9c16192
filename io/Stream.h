#pragma once

#include "core/String.h"
#include "core/WString.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace Vornek
{
    class Package;

    // Sequential reading and writing of bytes. This base form wraps a buffered C file that the file functions
    // (ReadFile, WriteFile, OpenFile) open; other kinds replace the virtual primitives. A stream is used by one
    // thread at a time and owns its file: releasing the last owner closes it.
    class Stream : public Object
    {
    public:
        Stream() = default;
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        ~Stream() override;

        // Takes over an open file; the stream's size is the file's length and its position the start.
        void Attach(std::FILE* handle, const WString& openedPath, bool readable, bool writable);

        virtual uint64_t GetPosition();
        // Raises "Seek position outside of file bounds." for a position past the size; the size itself is allowed.
        virtual void Seek(uint64_t position);
        virtual uint64_t GetSize();
        // True when the position is at or past the size.
        virtual bool Eof();
        // Flushes and closes the file; the stream then reads and writes nothing. Raises "Error closing file." when
        // the file cannot be closed (it is never closed twice).
        virtual void Close();
        virtual void Flush();

        // Reads exactly `size` bytes; raises "End of file reached" when fewer remain, and "Stream read error: ..."
        // when the file yields fewer. Returns `size`.
        virtual uint64_t Read(void* data, uint64_t size);
        // Writes exactly `size` bytes or raises "Stream write error: ..."; the size grows with the position.
        virtual uint64_t Write(const void* data, uint64_t size);

        virtual uint8_t ReadByte();
        // 0 without reading when fewer than two bytes remain.
        virtual uint16_t ReadShort();
        // Bytes up to a zero byte (consumed, not returned), the end, or `length` bytes when it is above 0.
        virtual String ReadString(int length = 0);
        // The same with 16-bit units up to a zero unit.
        virtual WString ReadWString(int length = 0);
        // Prints an error and returns false on a stream without write permission.
        virtual bool WriteByte(uint8_t value);
        virtual void WriteString(const String& text, bool terminate);

        std::shared_ptr<Package> GetPackage() const { return package.lock(); }
        bool HasFile() const { return file != nullptr; }

        // Path of the package the stream was read from; empty for plain files.
        WString packagepath;
        std::weak_ptr<Package> package;
        bool canread = false;
        bool canwrite = false;
        int lastop = 0; // the last operation on the file: 0 none, 1 read, 2 write
        // The path the stream was opened with.
        WString path;

    protected:
        std::FILE* file = nullptr;
        uint64_t position = 0;
        uint64_t size = 0;
    };
}
