/*
 * Drives the stream and buffer classes from Lua to check their bindings. Scripts leave their
 * results in globals, which the tests read back with Eval, or with Bytes when the raw content
 * matters. The fixture binds the two classes itself on a new Lua state, whereas the last test
 * takes the state the engine builds and checks which names it publishes.
 */
#include "core/CoreState.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "core/Stream.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"
#include "tests/support/LuaHarness.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>


using namespace Vornek;

namespace
{
    class IoLua : public ::testing::Test, protected Testing::LuaHarness
    {
    protected:
        // OpenLua has to come before the bindings, which dereference the state it creates.
        void SetUp() override
        {
            Core::ReplaceCoreState(nullptr);
            OpenLua();
            BufferStream::BindClass(&*lua);
            Buffer::BindClass(&*lua);
        }

        // The named global must be a BufferStream with a buffer attached. The explicit length
        // keeps zero bytes in the result.
        std::string Bytes(const std::string& streamName)
        {
            auto stream = lua->get<std::shared_ptr<BufferStream>>(streamName);
            return std::string(stream->data->Data(), stream->GetSize());
        }

        Testing::TempFolder temp;
    };
}

TEST_F(IoLua, StreamWritesTextLinesBuffersAndMemory)
{
    // WriteString adds a zero byte unless told false, and WriteLine adds CR LF. The int is stored
    // low byte first as "abcd", so offset 1 gives "bc" and offset 2 from the raw pointer gives
    // "cd": 3 + 1 + 3 + 2 + 2 = 11 bytes.
    lua->script(R"(
        s = CreateBufferStream()
        s:WriteString("ab")
        s:WriteString("c", false)
        s:WriteLine("x")
        b = CreateBuffer(4)
        b:PokeInt(0, 0x64636261)
        fromBuffer = s:Write(b, 1, 2)
        fromMemory = s:Write(b:Data(), 2, 2)
    )");
    EXPECT_EQ(Bytes("s"), std::string("ab\0cx\r\nbccd", 11));
    EXPECT_EQ(Eval<int>("fromBuffer"), 2);
    EXPECT_EQ(Eval<int>("fromMemory"), 2);
    // Without a count ReadString stops at the zero byte and consumes it; with one it takes that
    // many bytes. The reads use 3 + 1 + 3 + 2 = 9 of the 11 bytes, so the end is not reached.
    lua->script(R"(
        s:Seek(0)
        first = s:ReadString()
        second = s:ReadString(1)
        line = s:ReadLine()
        pair = s:ReadString(2)
    )");
    EXPECT_EQ(Eval<std::string>("first"), "ab");
    EXPECT_EQ(Eval<std::string>("second"), "c");
    EXPECT_EQ(Eval<std::string>("line"), "x");
    EXPECT_EQ(Eval<std::string>("pair"), "bc");
    EXPECT_EQ(Eval<int>("s:GetPosition()"), 9);
    EXPECT_FALSE(Eval<bool>("s:Eof()"));
}

TEST_F(IoLua, TypedValuesRoundTrip)
{
    // The values take 1 + 2 + 4 + 4 + 8 = 19 bytes, which Align(8) rounds up to 24.
    lua->script(R"(
        s = CreateBufferStream()
        s:WriteByte(255) s:WriteShort(65535) s:WriteInt(-5) s:WriteFloat(0.5) s:WriteDouble(1.25)
        s:Align(8)
        s:Seek(0)
        values = { s:ReadByte(), s:ReadShort(), s:ReadInt(), s:ReadFloat(), s:ReadDouble() }
    )");
    EXPECT_EQ(Eval<int>("#values"), 5);
    EXPECT_EQ(Eval<int>("values[1]"), 255);
    EXPECT_EQ(Eval<int>("values[2]"), 65535);
    EXPECT_EQ(Eval<int>("values[3]"), -5);
    EXPECT_EQ(Eval<double>("values[4]"), 0.5);
    EXPECT_EQ(Eval<double>("values[5]"), 1.25);
    EXPECT_EQ(Eval<int>("s:GetSize()"), 24);
}

TEST_F(IoLua, StreamGlobalAndBufferStreamClass)
{
    lua->script("s = CreateBufferStream() b = CreateBuffer(2) empty = BufferStreamClass.new()");
    EXPECT_TRUE(Eval<bool>("Stream(s) == s"));
    // A buffer is an object but not a stream, so the conversion gives nil instead of raising.
    EXPECT_TRUE(Eval<bool>("Stream(b) == nil"));
    EXPECT_TRUE(Eval<bool>("Stream(nil) == nil"));
    EXPECT_TRUE(Eval<bool>("s:GetPackage() == nil"));
    EXPECT_EQ(Eval<int>("empty:GetSize()"), 0);
    EXPECT_TRUE(Eval<bool>("empty.data == nil"));
    // The stream writes straight into the assigned buffer, so b shows the bytes. They fill it
    // completely, and PeekString stops at its end without a terminator.
    lua->script("empty.data = b empty:WriteShort(0x4241)");
    EXPECT_EQ(Eval<std::string>("b:PeekString(0)"), "AB");
    EXPECT_TRUE(Eval<bool>("CreateBufferStream(b).data == b"));
}

TEST_F(IoLua, BufferKeysAndFactories)
{
    // The float overwrites the short at offset 4, so the float is what gets read back. The bank
    // shares b's memory, and the window covers bytes 1 and 2, starting at the i of "hi".
    lua->script(R"(
        b = CreateBuffer()
        grew = b:Resize(8)
        same = b:Resize(8)
        b:PokeString(0, "hi")
        b:PokeByte(3, 7) b:PokeShort(4, 300) b:PokeFloat(4, 2.5)
        bank = CreateStaticBuffer(b:Data(), 4)
        window = CreateStreamBuffer(CreateBufferStream(b), 1, 2)
        info = b:debug()
    )");
    EXPECT_TRUE(Eval<bool>("grew"));
    EXPECT_FALSE(Eval<bool>("same"));
    EXPECT_EQ(Eval<int>("b:GetSize()"), 8);
    EXPECT_EQ(Eval<std::string>("b:PeekString(0)"), "hi");
    EXPECT_EQ(Eval<int>("b:PeekByte(3)"), 7);
    EXPECT_EQ(Eval<double>("b:PeekFloat(4)"), 2.5);
    EXPECT_EQ(Eval<std::string>("bank:PeekString(0)"), "hi");
    EXPECT_EQ(Eval<int>("window:PeekByte(0)"), 'i');
    EXPECT_EQ(Eval<int>("info.size"), 8);
    // Objects made through the class tables start without content and must still answer GetSize.
    EXPECT_TRUE(Eval<bool>("BufferClass.new():GetSize() == 0"));
    EXPECT_TRUE(Eval<bool>("StreamBufferClass.new():GetSize() == 0"));
    lua->set("folder", temp.Path());
    lua->script("saved = b:Save(folder .. '/b.bin') back = LoadBuffer(folder .. '/b.bin') none = LoadBuffer('nowhere', 0)");
    EXPECT_TRUE(Eval<bool>("saved"));
    EXPECT_EQ(Eval<int>("back:GetSize()"), 8);
    EXPECT_EQ(Eval<std::string>("back:PeekString(0)"), "hi");
    EXPECT_TRUE(Eval<bool>("none == nil"));
    // An int at offset 6 would end at 10 of 8. The C++ error has to reach Lua with its message.
    EXPECT_NE(Testing::LuaErrorOf(*lua, "b:PeekInt(6)", "test").find("Illegal buffer offset."), std::string::npos);
    // 42 is neither a buffer nor a memory pointer, so Write must reject it rather than use the
    // number as an address.
    EXPECT_NE(Testing::LuaErrorOf(*lua, "s = CreateBufferStream() s:Write(42, 0, 1)", "test").find("memory pointer"),
              std::string::npos);
}

// Runs outside the fixture, so no binding comes from the test: each name must have been registered
// by CreateLuaState.
TEST(IoLuaEngineState, TheEngineStatePublishesTheIoClassesAndGlobals)
{
    Core::ReplaceCoreState(nullptr);
    sol::state& lua = *Core::CreateLuaState();
    for (const char* name : {"StreamClass", "BufferStreamClass", "BufferClass", "StreamBufferClass", "ProcessClass",
                             "FileSystemWatcherClass", "Stream", "CreateBufferStream", "CreateBuffer",
                             "CreateStaticBuffer", "CreateStreamBuffer", "LoadBuffer", "CreateProcess",
                             "CreateFileSystemWatcher", "PROCESS_RUNNING", "PROCESS_FINISHED", "ReadFile"})
        EXPECT_TRUE(lua.script(std::string("return ") + name + " ~= nil").get<bool>()) << name;
    EXPECT_EQ(lua.script("return ReadFile('nothing here') == nil").get<bool>(), true);
}
