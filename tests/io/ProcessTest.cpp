/*
 * Starts small helper programs as child processes and checks exit codes, collected output, pipe
 * directions and shutdown. The usual path is to create the process, write and close its input if
 * it reads any, call Wait, and then read what the output streams gathered. Wait and writes to the
 * input must keep emptying the child's output pipes, or a child with much to say would block.
 * Bytes already gathered outlive the child and its pipes.
 */
#include "io/Process.h"

#include "core/CoreState.h"
#include "io/Buffer.h"
#include "io/PipeStream.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"
#include "tests/support/LuaHarness.h"
#include "tests/support/TempFolder.h"

#include "tests/io/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Vornek;
using Vornek::Testing::ErrorOf;

namespace
{
    // CreateProcess does not search PATH, so the helpers are named by their full path.
    WString Helper(const std::string& name)
    {
        return WString(std::string(VORNEK_IO_HELPERS) + "/" + name);
    }

    // Everything the stream has collected and not yet read.
    std::string Rest(Stream& stream)
    {
        // The size includes bytes already read, hence the subtraction. Nothing waits here, so call
        // Wait or Close first when the full output is needed.
        std::string bytes(stream.GetSize() - stream.GetPosition(), '\0');
        stream.Read(bytes.data(), bytes.size());
        return bytes;
    }


    // The period of 251 does not divide block sizes that are powers of two, so a lost or swapped
    // block shows: byte 4096 is 80, not 0. The flood helper has to produce the same sequence.
    std::string Pattern(std::size_t size)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 251);
        return bytes;
    }

    class ProcessTest : public ::testing::Test
    {
    protected:
        void SetUp() override { Core::ReplaceCoreState(nullptr); }
    };
}

TEST_F(ProcessTest, WaitGivesTheExitCodeAndTheOutputCollectedMeanwhile)
{
    auto process = CreateProcess(Helper("exit"), u"7");
    ASSERT_TRUE(process);
    EXPECT_EQ(process->Wait(), 7);
    Stream& output = *process->GetOutputStream();
    EXPECT_EQ(output.GetSize(), 2u);
    EXPECT_EQ(output.ReadByte(), 'a');
    EXPECT_FALSE(output.Eof());
    EXPECT_EQ(output.ReadByte(), 'b');
    EXPECT_TRUE(output.Eof());
    EXPECT_EQ(output.ReadByte(), 0) << "a pipe stream reads 0 at its end";
    EXPECT_EQ(process->GetStatus(), PROCESS_FINISHED);
    // Closing a child that has already ended still gives its exit code; 0 is the answer for one
    // that had to be killed.
    EXPECT_EQ(process->Close(), 7);
}

TEST_F(ProcessTest, CloseKillsARunningChildAndAnswersZero)
{
    auto process = CreateProcess(Helper("sleep"), u"30000");
    ASSERT_TRUE(process);
    EXPECT_EQ(process->GetStatus(), PROCESS_RUNNING);
    EXPECT_NE(process->GetHandle(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(process->Close(), 0);
    // The child would sleep for 30 seconds, so staying under 5 shows that Close does not wait for
    // it to finish by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(process->GetStatus(), PROCESS_FINISHED);
    EXPECT_EQ(process->GetHandle(), 0);
    // After Close there is no child left, so Wait must return at once.
    EXPECT_EQ(process->Wait(), 0);
}

TEST_F(ProcessTest, AChildEndedByASignalReportsIt)
{
    // The handle serves as the process id for the signal. The code follows the shell convention:
    // 128 + 15 = 143 for SIGTERM.
    auto process = CreateProcess(Helper("sleep"), u"30000");
    ASSERT_TRUE(process);
    ::kill(static_cast<pid_t>(process->GetHandle()), SIGTERM);
    EXPECT_EQ(process->Wait(), 128 + SIGTERM);
}

TEST_F(ProcessTest, WaitDoesNotSpinOnPipesTheChildHasClosed)
{
    // A poll on a pipe whose other end is closed returns immediately, so Wait has to stop polling
    // such pipes or it would loop until the child exits.
    auto process = CreateProcess(Helper("sleep"), u"500 closed");
    ASSERT_TRUE(process);
    // std::clock measures processor time, not elapsed time, so time spent sleeping hardly counts.
    const std::clock_t before = std::clock();
    EXPECT_EQ(process->Wait(), 3);
    const double cpuSeconds = double(std::clock() - before) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuSeconds, 0.25) << "waiting half a second must not keep the processor busy";
}

TEST_F(ProcessTest, ReadingNothingNewIsTheEndWhileTheChildRuns)
{
    auto process = CreateProcess(Helper("sleep"), u"30000");
    ASSERT_TRUE(process);
    Stream& output = *process->GetOutputStream();
    // Eof here means that nothing is available now, not that the child is done. Reads then give 0
    // or an empty string instead of blocking.
    EXPECT_TRUE(output.Eof());
    EXPECT_EQ(output.ReadInt(), 0);
    EXPECT_EQ(output.ReadString(), "");
}

TEST_F(ProcessTest, BackslashesInTheProgramPathAreSeparators)
{
    auto process = CreateProcess(Helper("exit").Replace(u"/", u"\\"), u"4");
    ASSERT_TRUE(process);
    EXPECT_EQ(process->Wait(), 4);
}

TEST_F(ProcessTest, WhatCannotRunGivesNoProcess)
{
    Testing::TempFolder temp;
    EXPECT_EQ(CreateProcess(WString(temp.Path("missing"))), nullptr);
    EXPECT_EQ(CreateProcess(WString(temp.Path())), nullptr) << "a folder";
    EXPECT_EQ(CreateProcess(WString(temp.Write("script", "#!/bin/sh\nexit 0\n"))), nullptr) << "not executable";
    EXPECT_EQ(CreateProcess(u"echo"), nullptr) << "no search of PATH";
}

TEST_F(ProcessTest, ArgumentsArriveExactlyAndNoShellSeesThem)
{
    Testing::TempFolder temp;
    const std::string marker = temp.Path("marker");
    // The quoted part stays one argument, the escaped quote loses its backslash, and the last pair
    // of quotes is an empty argument, printed as a blank line. A shell would have run touch and
    // created the marker.
    auto process = CreateProcess(Helper("echo"), WString(R"("a b" c\"d $(touch )" + marker + R"() ; 'q' "")"));
    ASSERT_TRUE(process);
    EXPECT_EQ(process->Wait(), 0);
    EXPECT_EQ(Rest(*process->GetOutputStream()), "a b\nc\"d\n$(touch\n" + marker + ")\n;\n'q'\n\n");
    EXPECT_FALSE(temp.Exists("marker"));
}

TEST_F(ProcessTest, StandardErrorHasItsOwnStream)
{
    auto process = CreateProcess(Helper("echo"), u"--error oops");
    ASSERT_TRUE(process);
    process->Wait();
    EXPECT_EQ(Rest(*process->GetErrorStream()), "oops\n");
    EXPECT_EQ(process->GetOutputStream()->GetSize(), 0u);
}

TEST_F(ProcessTest, InputLinesReachTheChild)
{
    auto process = CreateProcess(Helper("cat"));
    ASSERT_TRUE(process);
    process->GetInputStream()->WriteLine(String("hello"));
    // Closing the pipe gives the child its end of input. Otherwise cat would go on reading and
    // Wait would not return.
    process->GetInputStream()->Close();
    EXPECT_EQ(process->Wait(), 0);
    EXPECT_EQ(Rest(*process->GetOutputStream()), "hello\r\n");
}

TEST_F(ProcessTest, StreamsRefuseTheWrongDirection)
{
    auto process = CreateProcess(Helper("sleep"), u"30000");
    ASSERT_TRUE(process);
    EXPECT_EQ(ErrorOf([&] { process->GetOutputStream()->WriteInt(1); }), "Stream does not have write permission.");
    EXPECT_EQ(ErrorOf([&] { process->GetErrorStream()->WriteInt(1); }), "Stream does not have write permission.");
    EXPECT_EQ(process->GetInputStream()->GetSize(), 0u);
    process->Close();
    // A missing pipe changes the outcome: after Close a write returns 0, even on the output stream
    // that raised before.
    EXPECT_EQ(process->GetInputStream()->Write("x", 1), 0u) << "the pipe is closed";
    EXPECT_EQ(process->GetOutputStream()->Write("x", 1), 0u) << "without a pipe a write is 0";
}

TEST_F(ProcessTest, WritingToAChildThatIsGoneFailsQuietly)
{
    auto process = CreateProcess(Helper("exit"), u"0");
    ASSERT_TRUE(process);
    process->Wait();
    // Writing to a pipe without a reader raises SIGPIPE, which by default would end the test
    // program. The stream must turn that into 0 bytes written.
    EXPECT_EQ(process->GetInputStream()->Write("data", 4), 0u);
}

TEST_F(ProcessTest, LargeInputAndOutputTogetherDoNotDeadlock)
{
    auto process = CreateProcess(Helper("cat"));
    ASSERT_TRUE(process);
    // 8 MiB is far more than a pipe holds. Once its output pipe is full, cat stops reading, so
    // Write has to collect output while it is still sending.
    const std::string input = Pattern(8 << 20);
    EXPECT_EQ(process->GetInputStream()->Write(input.data(), input.size()), input.size());
    process->GetInputStream()->Close();
    EXPECT_EQ(process->Wait(), 0);
    // A plain boolean check keeps a failure from printing megabytes of data.
    EXPECT_TRUE(Rest(*process->GetOutputStream()) == input);
}

TEST_F(ProcessTest, LargeOutputOnBothStreamsIsCollectedWhileWaiting)
{
    // With 5 MiB on each stream, emptying one pipe to its end before the other would leave the
    // child blocked.
    const std::size_t size = 5 << 20;
    auto process = CreateProcess(Helper("flood"), WString(std::to_string(size)));
    ASSERT_TRUE(process);
    EXPECT_EQ(process->Wait(), 0);
    const std::string expected = Pattern(size);
    EXPECT_TRUE(Rest(*process->GetOutputStream()) == expected);
    EXPECT_TRUE(Rest(*process->GetErrorStream()) == expected);
}

TEST_F(ProcessTest, CollectedBytesStayReadableAfterClose)
{
    auto process = CreateProcess(Helper("exit"), u"0");
    ASSERT_TRUE(process);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls the status instead of calling Wait, so the two output bytes must be collected by
    // GetStatus or Close before the pipe goes away.
    while (process->GetStatus() == PROCESS_RUNNING && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(process->Close(), 0);
    EXPECT_FALSE(process->GetOutputStream()->HasPipe());
    EXPECT_EQ(Rest(*process->GetOutputStream()), "ab");
}

TEST_F(ProcessTest, LuaStartsAProgramAndReadsItsOutput)
{
    sol::state lua;
    lua.open_libraries();
    BufferStream::BindClass(&lua);
    Process::BindClass(&lua);
    lua.set("program", Helper("echo"));
    // The echo helper prints each argument on its own line, so the first ReadLine gives the first
    // argument alone.
    lua.script(R"(
        p = CreateProcess(program, "first second")
        code = p:Wait()
        line = p.readstream:ReadLine()
        status = p:GetStatus()
    )");
    EXPECT_EQ(lua.get<int>("code"), 0);
    EXPECT_EQ(lua.get<std::string>("line"), "first");
    EXPECT_EQ(lua.get<int>("status"), PROCESS_FINISHED);
    EXPECT_EQ(lua.script("return PROCESS_RUNNING").get<int>(), 0);
    // The changed name matches no program, and Lua sees nil rather than an error.
    EXPECT_TRUE(lua.script("return CreateProcess(program .. 'x') == nil").get<bool>());
    EXPECT_FALSE(Testing::LuaErrorOf(lua, "p.readstream = nil", "test").empty()) << "the streams are read-only";
}
