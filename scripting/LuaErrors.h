#pragma once

#include "core/String.h"

#include <string>

namespace Vornek::Core
{
    // What an error text says: the script file and line it names (empty and 0 when it names none) and the summary
    // (the text after the last ":" of its first line, trimmed, first letter in upper case).
    struct LuaErrorLocation
    {
        std::string file;
        int line = 0;
        std::string summary;
    };
    LuaErrorLocation ParseLuaError(const std::string& message);

    // Full report of a script error text: prints it whole, starts the configured error command at the file and
    // line when the file exists, then prints "Error: " and the summary.
    void HandleLuaError(const String& message);

    // Reports the error value on top of the main Lua stack ("Error: " and its lines joined with "|") and ends the
    // process with exit code 1.
    [[noreturn]] void ReportLuaCallError();

    // The command started at a failing script line: a program (searched in PATH; empty turns the feature off) and
    // its arguments. The arguments are split into words first (blanks separate, double quotes group), then
    // "$BaseDir", "$CurrentFile" and "$CurrentLine" are replaced inside each word, so a file name never becomes
    // more than one argument and no shell sees it.
    struct LuaErrorCommand
    {
        std::string program = "code";
        std::string arguments = "-g \"$CurrentFile\":$CurrentLine \"$BaseDir\"";
    };
    // Where the reporter reads the command at every report (the project settings); the default gives the defaults.
    using LuaErrorCommandSource = LuaErrorCommand (*)();
    void SetLuaErrorCommandSource(LuaErrorCommandSource source);

    // Splits an argument text into words: blanks separate, double quotes group and are removed.
    std::vector<std::string> SplitCommandArguments(const std::string& text);

    // The remote debugger installed by scripts as the global table "debuggee" ("print" and "poll").
    void SendLuaDebuggerOutput(const std::string& line);
    // Any thread: the line waits for the next flush or poll.
    void QueueLuaDebuggerOutput(const std::string& line);
    // The Lua frame step: sends the queued lines in order and empties the queue.
    void FlushLuaDebuggerOutput();
    // Sends queued lines and calls debuggee.poll, at most once per 0.9 x interval (default 500 ms).
    void PollLuaDebugger();
    void PollLuaDebugger(int intervalMs);
}
