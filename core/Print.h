#pragma once

#include "core/WString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvantis
{
    class table;
}

namespace sol
{
    class state;
}

namespace Vornek
{
    // The engine's one logging channel. A line goes first to the EVENT_PRINT listeners (one that returns false
    // silences it), then to standard output, to the error stream when it begins with "error:" in any case, and to
    // an attached script debugger. On a thread other than the main thread only the output streams get it.
    void Print(const WString& text, bool newline = true);
    void Print(const std::string& utf8, bool newline = true);
    void Print(const String& utf8, bool newline = true);
    // The table value's own text form.
    void Print(const orvantis::table& value, bool newline = true);
    void Print(const char* utf8, bool newline = true);
    void Print(const char16_t* text, bool newline = true);
    void Print(const wchar_t* text, bool newline = true);
    void Print(int value, bool newline = true);
    void Print(unsigned int value, bool newline = true);
    void Print(long value, bool newline = true);
    void Print(unsigned long value, bool newline = true);
    void Print(long long value, bool newline = true);
    void Print(unsigned long long value, bool newline = true);
    void Print(float value, bool newline = true);
    void Print(double value, bool newline = true);
    void Print(bool value, bool newline = true); // "true" or "false"

    // Reports an impossible state or a misuse and throws std::runtime_error with the message (characters above 255
    // as "?"). On the main thread it first emits EVENT_ERROR (a listener that returns false ends the process with
    // exit code 1 instead), prints the message and shows it in a "Runtime Error" box. On another thread it prints
    // the message and throws, touching neither the event tables nor the screen.
    [[noreturn]] void RuntimeError(const WString& message);

    // RuntimeError("Assert failed.") or with the message, when the condition is false or the pointer empty.
    void Assert(bool condition);
    void Assert(bool condition, const WString& message);
    void Assert(std::shared_ptr<Object> object);
    void Assert(std::shared_ptr<Object> object, const WString& message);
}

namespace Vornek::Core
{
    // Where Print hands each line (UTF-8, without the added line break) to a script debugger; set by the scripting
    // side while a Lua state exists. Called on the main thread only, and never for lines the hook prints itself.
    using ScriptPrintHook = void (*)(const std::string& utf8);
    void SetScriptPrintHook(ScriptPrintHook hook);

    // Publishes "Print", "RuntimeError" and "Assert", and hands printed lines to the state's script debugger: the
    // function "print" of the global table "debuggee", when there is one, is called with "log" and the line.
    void BindPrintFunctions(sol::state* lua);
}
