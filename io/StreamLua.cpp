/*
 * Makes streams usable from Lua. BindClass registers the Stream class with its reading and writing
 * methods, then BufferStream as a class derived from it with its factory, and last a function that
 * turns an object into a stream. Methods bound by member pointer still dispatch virtually, so a
 * script holding a Stream reaches the overrides of its real type.
 */
#include "io/BufferStream.h"

#include "core/PackageSource.h"
#include "core/Stream.h"
#include "io/Buffer.h"
#include "io/LuaMemory.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <stdexcept>

namespace Vornek
{
    namespace
    {
        // Offsets count in bytes, which is why the memory becomes a char pointer first. It comes
        // without a length, so offset and size must describe bytes inside it; a null pointer
        // throws before the addition.
        uint64_t WriteMemory(Stream& stream, const sol::object& memory, uint64_t offset, uint64_t size)
        {
            const char* bytes = static_cast<const char*>(MemoryFromLua(memory));
            if (!bytes)
                throw std::invalid_argument("Write expects a buffer or a memory pointer");
            return stream.Write(bytes + offset, size);
        }

        void BindStreamClass(sol::state& lua)
        {
            // Lua cannot see C++ default arguments, so ReadString is bound in both forms and the
            // short one passes 0, reading up to a zero byte. WriteString without a flag
            // terminates: "abc" takes 4 bytes, or 3 with false.
            lua.new_usertype<Stream>(
                "StreamClass", sol::base_classes, sol::bases<Object>(),
                "Align", &Stream::Align,
                "ReadInt", &Stream::ReadInt,
                "ReadByte", &Stream::ReadByte,
                "ReadShort", &Stream::ReadShort,
                "ReadDouble", &Stream::ReadDouble,
                "ReadFloat", &Stream::ReadFloat,
                "ReadString", sol::overload([](Stream& stream) { return stream.ReadString(0); },
                                            [](Stream& stream, int length) { return stream.ReadString(length); }),
                "ReadLine", [](Stream& stream) { return stream.ReadLine(); },
                "WriteLine", [](Stream& stream, const String& text) { stream.WriteLine(text); },
                "Write", sol::overload(
                    [](Stream& stream, const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint64_t size) {
                        // Buffers are matched first; other memory falls through to WriteMemory,
                        // since sol tries overloads in the order given.
                        return stream.Write(buffer, offset, size);
                    },
                    &WriteMemory),
                "GetPosition", &Stream::GetPosition,
                "Close", &Stream::Close,
                "Flush", &Stream::Flush,
                "GetPackage",
                [](const Stream& stream) { return std::dynamic_pointer_cast<Object>(stream.GetPackage()); },
                "Seek", &Stream::Seek,
                "GetSize", &Stream::GetSize,
                "Eof", &Stream::Eof,
                "WriteInt", &Stream::WriteInt,
                "WriteFloat", &Stream::WriteFloat,
                "WriteDouble", &Stream::WriteDouble,
                "WriteShort", &Stream::WriteShort,
                "WriteByte", &Stream::WriteByte,
                "WriteString", sol::overload(
                    [](Stream& stream, const String& text) { stream.WriteString(text, true); },
                    [](Stream& stream, const String& text, bool terminate) { stream.WriteString(text, terminate); }));
        }

        void BindBufferStreamClass(sol::state& lua)
        {
            lua.new_usertype<BufferStream>("BufferStreamClass", sol::base_classes, sol::bases<Stream>(),
                                           "data", &BufferStream::data);
            lua.set_function("CreateBufferStream",
                             sol::overload([] { return CreateBufferStream(); },
                                           [](const std::shared_ptr<Buffer>& buffer) { return CreateBufferStream(buffer); }));
        }
    }

    // The file functions that hand out streams ("ReadFile", "WriteFile", "OpenFile", "FileType", ...) are
    // published with the other file functions by the core runtime's registrar.
    void BufferStream::BindClass(sol::state* lua)
    {
        BindStreamClass(*lua);
        BindBufferStreamClass(*lua);
        // Gives nil for nil and for an object that is no stream. SharedFromThis makes the script a
        // further owner, so the object behind the raw pointer stays alive while the script holds
        // it.
        lua->set_function("Stream", [](Object* object) -> std::shared_ptr<Stream> {
            return object ? std::dynamic_pointer_cast<Stream>(object->SharedFromThis()) : nullptr;
        });
    }
}
