#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vornek::Platform
{
    // Child programs with their standard streams on pipes. No shell is involved: the program receives exactly the
    // arguments given. The parent's ends of the pipes never block and are not inherited by other children.

    // Splits one command line into arguments the way a program built for the engine's original system reads its
    // own: white space separates arguments; double quotes group; 2n backslashes before a quote give n backslashes
    // and the quote groups, 2n+1 give n backslashes and a literal quote; "" inside quotes is a literal quote;
    // other backslashes are literal.
    std::vector<std::string> SplitCommandLine(const std::string& line);

    struct ChildProgram
    {
        int id = 0; // process id
        int input = -1; // the parent's writing end of the child's standard input
        int output = -1; // the parent's reading end of the child's standard output
        int error = -1; // the parent's reading end of the child's standard error
    };

    // Starts `program` (a path; no search of PATH) with argv[0] = program followed by `arguments`, in the
    // parent's folder and environment, its standard streams on three new pipes. Empty when a pipe cannot be made
    // or the program cannot be started; nothing is left open then.
    std::optional<ChildProgram> StartChildProgram(const std::string& program, const std::vector<std::string>& arguments);

    // Appends to `into` the bytes waiting in the pipe (at most 4 MiB, so that a child writing without pause cannot
    // hold the caller), without blocking. Returns the number of bytes appended; `ended` becomes true when the
    // writer has closed its end and nothing is left.
    uint64_t ReadWaitingBytes(int pipe, std::vector<char>& into, bool& ended);

    // Writes as much as the pipe accepts now without blocking. Returns the bytes written (0 when the pipe is
    // full); -1 when the reader is gone or the write failed.
    int64_t WriteWithoutBlocking(int pipe, const void* data, uint64_t size);

    // Waits at most `milliseconds` until `writable` (when >= 0) accepts bytes or one of `readable` has bytes or
    // has been closed by its writer.
    void WaitForPipes(int writable, const std::vector<int>& readable, int milliseconds);

    void ClosePipe(int pipe);

    // The child's exit code once it has ended and was reaped by this call; empty while it runs. A child ended by a
    // signal reports 128 + the signal number. Each child is reaped once: ask only until a code came back.
    std::optional<int> ReapIfEnded(int id);

    // Kills a child that is still running and reaps it.
    void KillChild(int id);

    // Running a program to its end (or starting it and leaving it), for the desktop services.
    struct ChildOptions
    {
        // The child's working folder; empty: the parent's. The parent's own current folder never changes.
        std::string workingFolder;
        // Where the child's standard output goes: -1 for the parent's, else this descriptor.
        int outputDescriptor = -1;
        // Collect the child's standard output through a pipe (ChildResult::output).
        bool captureOutput = false;
        // Give the child an empty standard input instead of the parent's.
        bool noInput = false;
        // Wait for the child; otherwise it is reaped in the background and only `started` is known.
        bool wait = true;
    };

    struct ChildResult
    {
        bool started = false;
        // The exit code (128 + the signal number when a signal ended the child); -1 when it never ran.
        int exitCode = -1;
        std::string output;
    };

    // Runs a program with an argument vector (no shell); the first argument names the program, looked up along the
    // search path when it holds no "/". Its other standard streams are the parent's.
    ChildResult RunChild(const std::vector<std::string>& arguments, const ChildOptions& options = {});
}
