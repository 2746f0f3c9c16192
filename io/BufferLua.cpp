/*
 * Publishes buffers to Lua through sol: the two class tables first, then the functions that create
 * buffers. A script gets its buffer from one of those functions and calls the Buffer methods on
 * it, so range checks and resize rules hold there as they do in C++.
 */
#include "io/Buffer.h"

#include "core/Print.h"
#include "io/LuaMemory.h"
#include "core/Stream.h"
#include "io/StreamBuffer.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        void BindBufferClass(sol::state& lua)
        {
            // Data is cast to void* because sol would push a char* as text ending at the first
            // zero byte; a void* arrives as light userdata, which CreateStaticBuffer accepts.
            // Resize fixes grow to false, so scripts get no growth reserve.
            lua.new_usertype<Buffer>(
                "BufferClass", sol::base_classes, sol::bases<Object>(),
                "Data", [](Buffer& buffer) { return static_cast<void*>(buffer.Data()); },
                "GetSize", &Buffer::GetSize,
                "Resize", [](Buffer& buffer, uint64_t size) { return buffer.Resize(size, false); },
                "PokeInt", &Buffer::PokeInt,
                "PokeByte", &Buffer::PokeByte,
                "PokeFloat", &Buffer::PokeFloat,
                "PokeShort", &Buffer::PokeShort,
                "PokeString", [](Buffer& buffer, uint64_t offset, const String& text) { buffer.PokeString(offset, text); },
                "PeekInt", &Buffer::PeekInt,
                "PeekByte", &Buffer::PeekByte,
                "PeekFloat", &Buffer::PeekFloat,
                "PeekShort", &Buffer::PeekShort,
                "PeekString", &Buffer::PeekString,
                "Save", [](Buffer& buffer, const WString& path) { return buffer.Save(path); },
                "debug", &Buffer::debug);
            // Adds no methods of its own; scripts reach those of Buffer through the base list.
            lua.new_usertype<StreamBuffer>("StreamBufferClass", sol::base_classes, sol::bases<Buffer>());
        }

        void BindBufferFactories(sol::state& lua)
        {
            // A lambda here carries no default arguments, so each call form is its own overload.
            lua.set_function("CreateBuffer", sol::overload([] { return CreateBuffer(0); },
                                                           [](uint64_t size) { return CreateBuffer(size); }));
            lua.set_function("CreateStreamBuffer",
                             sol::overload([](const std::shared_ptr<Stream>& stream) { return CreateStreamBuffer(stream); },
                                           [](const std::shared_ptr<Stream>& stream, uint64_t offset, uint64_t size) {
                                               return CreateStreamBuffer(stream, offset, size);
                                           }));
            lua.set_function("LoadBuffer",
                             sol::overload([](const WString& path) { return LoadBuffer(path, 0); },
                                           [](const WString& path, int flags) { return LoadBuffer(path, flags); }));
            // No owner is passed, so the script must keep the memory alive and in place; a null
            // address gives nil.
            lua.set_function("CreateStaticBuffer", [](const sol::object& memory, uint64_t size) {
                return CreateStaticBuffer(MemoryFromLua(memory), size, nullptr);
            });
        }
    }

    void Buffer::BindClass(sol::state* lua)
    {
        BindBufferClass(*lua);
        BindBufferFactories(*lua);
    }
}
