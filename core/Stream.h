#pragma once

#include "core/String.h"
#include "core/WString.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace Vornek::Core
{
    class ByteBlock;
    class PackageSource;
}

namespace Vornek
{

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

        // Reads `size` bytes into the buffer at `offset`; raises "Illegal stream read size." when they do not fit.
        virtual uint64_t Read(std::shared_ptr<Core::ByteBlock> buffer, uint64_t offset, uint64_t size);
        // Writes `size` bytes of the buffer from `offset`; raises "Illegal stream write size." past its end.
        virtual uint64_t Write(std::shared_ptr<Core::ByteBlock> buffer, uint64_t offset, uint64_t size);

        // Pads the stream with zero bytes at its end up to a multiple of `alignment` and leaves the position
        // there; true when nothing had to be written. False for a negative alignment or a failed write; 0 aligns
        // nothing.
        virtual bool Align(int alignment);

        // The typed reads: values in little-endian order. A file stream raises "End of file reached" for ReadByte
        // at its end; the others give 0 without reading or moving when too few bytes remain.
        virtual uint8_t ReadByte();
        virtual uint16_t ReadShort();
        virtual int32_t ReadInt();
        virtual float ReadFloat();
        virtual double ReadDouble();
        // Bytes up to a zero byte (consumed, not returned), the end, or `length` bytes when it is above 0.
        virtual String ReadString(int length = 0);
        // The same with 16-bit units up to a zero unit.
        virtual WString ReadWString(int length = 0);
        // Bytes up to a line end: LF, CR, CR LF or a zero byte (consumed, not returned), or the end.
        virtual String ReadLine();
        // The same with 16-bit units; a lone last byte ends the text and is consumed.
        virtual WString ReadWLine();

        // Prints an error and returns false on a stream without write permission.
        virtual bool WriteByte(uint8_t value);
        virtual void WriteShort(uint16_t value);
        virtual void WriteInt(int32_t value);
        virtual void WriteFloat(float value);
        virtual void WriteDouble(double value);
        // The bytes, then a zero byte when `terminate`.
        virtual void WriteString(const String& text, bool terminate);
        // The UTF-16 units, then a zero unit when `terminate`.
        virtual void WriteString(const WString& text, bool terminate);
        // The bytes and CR LF.
        virtual void WriteLine(const String& text);
        // The UTF-16 units and one LF unit.
        virtual void WriteLine(const WString& text);
        // Narrow text given as a literal.
        void WriteString(const char* text, bool terminate) { WriteString(String(text), terminate); }
        void WriteLine(const char* text) { WriteLine(String(text)); }

        std::shared_ptr<Core::PackageSource> GetPackage() const { return package.lock(); }
        bool HasFile() const { return file != nullptr; }

        // Path of the package the stream was read from; empty for plain files.
        WString packagepath;
        std::weak_ptr<Core::PackageSource> package;
        bool canread = false;
        bool canwrite = false;
        int lastop = 0; // the last operation on the file: 0 none, 1 read, 2 write
        // The path the stream was opened with.
        WString path;

    protected:
        std::FILE* file = nullptr;
        uint64_t position = 0;
        uint64_t size = 0;

    private:
        uint64_t ReadThroughWindow(unsigned char* bytes, uint64_t count);
        void RefillWindow();
        void ForgetWindow();
        [[noreturn]] void FailedRead(uint64_t start);

        // Bytes read ahead of `position` from the file, so that small reads cost a copy rather than a call into
        // stdio. They are the file's bytes from `windowStart`, and the file itself stands at their end; the
        // window is empty after a write.
        std::unique_ptr<unsigned char[]> window;
        uint64_t windowStart = 0;
        uint64_t windowSize = 0;
    };
}
