/*
 * Turns Lua error texts into reports and feeds the remote debugger that scripts install.
 * HandleLuaError lets ParseLuaError pick out file, line and summary, then may start the command
 * supplied by commandSource; ReportLuaCallError reads the top of the main stack instead and does
 * not return. Debugger lines gather in queuedLines under queueLock until a flush or a due poll
 * hands them to Lua one by one. Reporting, sending and polling use unlocked variables or the main
 * Lua state, so they belong on the thread that runs Lua.
 */
#include "scripting/LuaErrors.h"

#include "core/Print.h"
#include "core/SystemServices.h"
#include "platform/ProcessLaunch.h"
#include "scripting/LuaCalls.h"
#include "scripting/LuaState.h"
#include "scripting/ScriptFiles.h"
#include "scripting/sol/state.h"
#include "scripting/sol/state_data.h"

#include <cctype>
#include <mutex>
#include <vector>

namespace Vornek::Core
{
    namespace
    {
        constexpr std::string_view handlerPrefix = "[sol3] An error occurred and has been passed to an error handler: ";
        constexpr std::string_view runtimePrefix = "sol: runtime error: ";
        constexpr std::string_view syntaxPrefix = "sol: syntax error: ";

        LuaErrorCommand DefaultCommand()
        {
            return {};
        }
        // Never null: the setter puts DefaultCommand back for a null source, so StartErrorCommand
        // calls it unchecked.
        LuaErrorCommandSource commandSource = &DefaultCommand;

        std::mutex queueLock;
        std::vector<std::string> queuedLines;

        int pollInterval = 500;
        uint64_t lastPoll = 0;
        // Reentry guards: Lua code called from here can come back into the same function before
        // the outer call ends.
        bool polling = false;
        bool sending = false;

        void StripPrefix(std::string& text, std::string_view prefix)
        {
            if (text.rfind(prefix, 0) == 0)
                text.erase(0, prefix.size());
        }

        std::string Trim(const std::string& text)
        {
            const auto first = text.find_first_not_of(" \t\r\n\v\f");
            if (first == std::string::npos)
                return "";
            const auto last = text.find_last_not_of(" \t\r\n\v\f");
            return text.substr(first, last - first + 1);
        }

        int LeadingNumber(const std::string& text)
        {
            std::size_t i = 0;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            long long value = 0;
            // Stops once the value reaches 100000000, so the largest result is 99999999 * 10 + 9 =
            // 999999999, which fits an int. No digits give 0.
            for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 100000000; ++i)
                value = value * 10 + (text[i] - '0');
            return static_cast<int>(value);
        }

        // The first line of an error text without the binding's prefixes.
        std::string FirstLine(const std::string& message)
        {
            std::string line = message;
            StripPrefix(line, handlerPrefix);
            line = line.substr(0, line.find('\n'));
            // These can stand at the start only after the handler prefix is gone, so that one is
            // stripped first.
            StripPrefix(line, runtimePrefix);
            StripPrefix(line, syntaxPrefix);
            return line;
        }

        // Lua shortens long chunk names ("[string \"/some/long/pa...\"]"); such a name is matched against the
        // scripts this process ran.
        std::string FileOfChunk(const std::string& shown)
        {
            if (!ScriptFiles::ExistingFile(shown).empty() || shown.size() < 3 || !shown.ends_with("..."))
                return shown;
            // Drops the dots and takes the first script run whose path starts with the rest:
            // "/game/So..." looks for "/game/So". Empty when none matches.
            return ScriptFileStartingWith(shown.substr(0, shown.size() - 3));
        }

        std::string ReplaceAll(std::string text, const std::string& placeholder, const std::string& value)
        {
            // The search resumes behind the inserted value, so a value that contains the
            // placeholder cannot keep the loop going.
            for (std::size_t at = text.find(placeholder); at != std::string::npos;
                 at = text.find(placeholder, at + value.size()))
                text.replace(at, placeholder.size(), value);
            return text;
        }

        void StartErrorCommand(const LuaErrorLocation& location)
        {
            const LuaErrorCommand command = commandSource();
            if (command.program.empty())
                return;
            std::vector<std::string> arguments = SplitCommandArguments(command.arguments);
            for (std::string& argument : arguments)
            {
                argument = ReplaceAll(argument, "$BaseDir", ScriptFiles::ApplicationFolder());
                argument = ReplaceAll(argument, "$CurrentFile", location.file);
                argument = ReplaceAll(argument, "$CurrentLine", std::to_string(location.line));
            }
            Platform::StartDetachedProcess(command.program, arguments);
        }

        // Runs protected: debuggee.print("log", line) when the debugger has one.
        int CallDebuggeePrint(lua_State* L)
        {
            // The lookups happen inside the protected call too, because metamethods on the globals
            // or on debuggee can raise errors.
            if (lua_getglobal(L, "debuggee") != LUA_TTABLE || lua_getfield(L, -1, "print") != LUA_TFUNCTION)
                return 0;
            lua_pushliteral(L, "log");
            // Index 1 is still the line from SendLuaDebuggerOutput; the table, the function and
            // "log" lie above it.
            lua_pushvalue(L, 1);
            lua_call(L, 2, 0);
            return 0;
        }

        // Runs protected: debuggee.poll() when the debugger has one; upvalue 1 tells whether a handler is given.
        int CallDebuggeePoll(lua_State* L)
        {
            if (lua_getglobal(L, "debuggee") != LUA_TTABLE || lua_getfield(L, -1, "poll") != LUA_TFUNCTION)
                return 0;
            lua_call(L, 0, 0);
            return 0;
        }

        // The lines are taken out under the lock and sent after it, so a debugger that queues more lines while it
        // is fed cannot deadlock; those wait for the next flush.
        void SendQueuedLines()
        {
            std::vector<std::string> lines;
            {
                std::lock_guard<std::mutex> hold(queueLock);
                lines.swap(queuedLines);
            }
            for (const std::string& line : lines)
                SendLuaDebuggerOutput(line);
        }

        std::vector<std::string> SplitLines(const std::string& text)
        {
            std::vector<std::string> lines;
            std::size_t start = 0;
            for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
            {
                lines.push_back(text.substr(start, end - start));
                start = end + 1;
            }
            lines.push_back(text.substr(start));
            return lines;
        }
    }

    LuaErrorLocation ParseLuaError(const std::string& message)
    {
        const std::string line = FirstLine(message);
        LuaErrorLocation location;

        // The summary: what follows the last ":".
        const std::size_t lastColon = line.rfind(':');
        std::string summary = Trim(lastColon == std::string::npos ? line : line.substr(lastColon + 1));
        // The cast matters for bytes above 127: as a negative char they would be outside what
        // toupper accepts.
        if (!summary.empty())
            summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
        location.summary = summary;

        // The chunk reference [string "<file>"] and the line number right after it (":<line>:"). The file ends at
        // the quote that closes the reference, so a name holding quotes or brackets is read whole.
        const std::string opening = "[string \"";
        const std::size_t open = line.find(opening);
        if (open == std::string::npos)
            return location;
        const std::size_t start = open + opening.size();
        std::size_t close = line.find("\"]:", start);
        // No line number follows the reference, so the bare closing pair ends the name and the
        // line stays 0.
        if (close == std::string::npos)
            close = line.find("\"]", start);
        if (close == std::string::npos)
            return location;
        location.file = FileOfChunk(line.substr(start, close - start));
        // close is at the quote, so the colon is at close + 2 and the digits start at close + 3.
        if (close + 2 < line.size() && line[close + 2] == ':')
            location.line = LeadingNumber(line.substr(close + 3));
        return location;
    }

    // A quote toggles grouping without ending the word, so the default arguments give three words:
    // -g, $CurrentFile:$CurrentLine and $BaseDir. An unclosed quote groups up to the end of the
    // text.
    std::vector<std::string> SplitCommandArguments(const std::string& text)
    {
        std::vector<std::string> words;
        std::string word;
        bool inWord = false;
        bool quoted = false;
        for (char c : text)
        {
            if (c == '"')
            {
                quoted = !quoted;
                // Set even if nothing stands between the quotes, so "" yields an empty argument
                // instead of vanishing.
                inWord = true;
            }
            else if (!quoted && (c == ' ' || c == '\t'))
            {
                if (inWord)
                    words.push_back(word);
                word.clear();
                inWord = false;
            }
            else
            {
                word += c;
                inWord = true;
            }
        }
        if (inWord)
            words.push_back(word);
        return words;
    }

    void SetLuaErrorCommandSource(LuaErrorCommandSource source)
    {
        commandSource = source ? source : &DefaultCommand;
    }

    void HandleLuaError(const String& message)
    {
        Print(message);
        const LuaErrorLocation location = ParseLuaError(message);
        if (!location.file.empty() && !ScriptFiles::ExistingFile(location.file).empty())
            StartErrorCommand(location);
        Print(String("Error: " + location.summary));
    }

    void ReportLuaCallError()
    {
        lua_State* L = GetMainLuaState();
        const int t = L ? lua_type(L, -1) : LUA_TNONE;
        Assert(t == LUA_TSTRING || t == LUA_TNUMBER);
        const std::vector<std::string> lines = SplitLines(lua_tostring(L, -1));
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            if (i != 0)
                joined += '|';
            // Trimming each line removes the indentation of a traceback: "a", newline, tab, "b"
            // becomes "a|b".
            joined += Trim(lines[i]);
        }
        Print(String("Error: " + joined));
        EndProcessAfterScriptError();
    }

    void SendLuaDebuggerOutput(const std::string& line)
    {
        lua_State* L = GetMainLuaState();
        // A debugger whose print prints again is not fed its own lines: that would never end.
        if (!L || sending)
            return;
        sending = true;
        const int height = lua_gettop(L);
        lua_pushcfunction(L, &CallDebuggeePrint);
        lua_pushlstring(L, line.data(), line.size());
        // The result is ignored: a failing debugger print must not disturb the caller, and
        // lua_settop below drops the error value.
        lua_pcall(L, 1, 0, 0);
        (void)sol::detail::take_pending_exception(L);
        lua_settop(L, height);
        sending = false;
    }

    void QueueLuaDebuggerOutput(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(queueLock);
        queuedLines.push_back(line);
    }

    void FlushLuaDebuggerOutput()
    {
        SendQueuedLines();
    }

    void PollLuaDebugger()
    {
        if (polling)
            return;
        const uint64_t now = Millisecs();
        // The default of 500 gives a wait of 450 ms. Subtracting as doubles makes a clock reading
        // below lastPoll negative, where unsigned values would wrap to a huge gap.
        if (static_cast<double>(now) - static_cast<double>(lastPoll) < 0.9 * pollInterval)
            return;
        lastPoll = now;
        SendQueuedLines();
        lua_State* L = GetMainLuaState();
        if (!L)
            return;
        polling = true;
        const int height = lua_gettop(L);
        int handler = 0;
        // A value that is not a function stays on the stack below the call while handler remains
        // 0; lua_settop clears it afterwards.
        if (lua_getglobal(L, "LuaErrorHandler") == LUA_TFUNCTION)
            handler = lua_gettop(L);
        lua_pushcfunction(L, &CallDebuggeePoll);
        try
        {
            // Lua errors end the process inside LuaPCall, so the catch serves exceptions. Without
            // its reset, polling would stay true and later polls would return at once.
            LuaPCall(0, 0, handler);
        }
        catch (...)
        {
            lua_settop(L, height);
            polling = false;
            throw;
        }
        lua_settop(L, height);
        polling = false;
    }

    void PollLuaDebugger(int intervalMs)
    {
        // Negative intervals count as 0, which removes the wait. The value also applies to later
        // polls made without an interval.
        pollInterval = intervalMs < 0 ? 0 : intervalMs;
        PollLuaDebugger();
    }
}
