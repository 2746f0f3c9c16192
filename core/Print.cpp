/*
 * Turns values of many types into one WString line and sends it through a fixed path: event
 * listeners, output streams, then the script debugger. RuntimeError and the Assert functions use
 * the same path to report a failure before they throw. Thread-local flags stop listeners and the
 * hook from being entered again by what they print themselves, and a check for the main thread
 * keeps other threads to the streams.
 */
#include "core/Print.h"

#include "core/Events.h"
#include "core/MessageBoxes.h"
#include "core/TextAlgorithms.h"
#include "platform/MainThread.h"
#include "scripting/table.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace Vornek
{
    namespace
    {
        constexpr std::size_t outputBufferSize = 0x4000;

        Core::ScriptPrintHook scriptPrintHook = nullptr;

        // Set while this thread is inside the EVENT_PRINT or EVENT_ERROR listeners, or the script hook: what they
        // print or raise does not go round again, so a listener that prints or fails cannot recurse without end.
        thread_local bool inPrintListeners = false;
        thread_local bool inErrorListeners = false;
        thread_local bool inScriptHook = false;

        // Holds a flag at true for one scope and clears it even when a listener throws. It writes
        // false rather than the earlier value, so it may only be made while the flag is false; its
        // users test that first. A copy would clear the flag too early, hence no copying.
        class Flag
        {
        public:
            explicit Flag(bool& flag) : flag(flag) { flag = true; }
            ~Flag() { flag = false; }
            Flag(const Flag&) = delete;
            Flag& operator=(const Flag&) = delete;

        private:
            bool& flag;
        };

        void InstallOutputBuffer()
        {
            // setvbuf has to come before other use of the stream, so this runs ahead of the first
            // write here, and once only, whichever thread prints first. The buffer is static
            // because stdout goes on using it until the process ends.
            static std::once_flag installed;
            static char buffer[outputBufferSize];
            std::call_once(installed, [] { std::setvbuf(stdout, buffer, _IOFBF, sizeof(buffer)); });
        }

        bool IsErrorLine(const WString& text)
        {
            return text.Left(6).Lower() == "error:";
        }

        // False when an EVENT_PRINT listener silenced the line.
        bool OfferToListeners(const WString& text)
        {
            if (!Platform::IsMainThread() || inPrintListeners)
                return true;
            Flag guard(inPrintListeners);
            return EmitEvent(EVENT_PRINT, nullptr, 0, 0, 0, 0, 0, nullptr, text);
        }

        void WriteToStreams(const WString& text, bool newline)
        {
            // Text and line break go out in a single fwrite, so another thread's line cannot land
            // between them.
            std::string line = text.ToUtf8String();
            if (newline)
                line.push_back('\n');
            InstallOutputBuffer();
            std::fwrite(line.data(), 1, line.size(), stdout);
            // The stream is fully buffered, so without the flush a line would wait for the buffer
            // to fill and could be lost in a crash.
            std::fflush(stdout);
            if (IsErrorLine(text))
            {
                std::fwrite(line.data(), 1, line.size(), stderr);
                std::fflush(stderr);
            }
        }

        void OfferToScriptDebugger(const WString& text)
        {
            if (!scriptPrintHook || !Platform::IsMainThread() || inScriptHook)
                return;
            Flag guard(inScriptHook);
            scriptPrintHook(text.ToUtf8String());
        }

        // False when an EVENT_ERROR listener asked for the process to end.
        bool OfferErrorToListeners(const WString& message)
        {
            // This flag is separate from the one for printing, so an error raised inside an
            // EVENT_PRINT listener still reaches the EVENT_ERROR listeners.
            if (!Platform::IsMainThread() || inErrorListeners)
                return true;
            Flag guard(inErrorListeners);
            return EmitEvent(EVENT_ERROR, nullptr, 0, 0, 0, 0, 0, nullptr, message);
        }

        template <typename Integer>
        void PrintInteger(Integer value, bool newline)
        {
            Print(WString(TextAlgorithms::FormatInteger(value)), newline);
        }
    }

    void Print(const WString& text, bool newline)
    {
        // A silenced line reaches neither the streams nor the debugger.
        if (!OfferToListeners(text))
            return;
        WriteToStreams(text, newline);
        OfferToScriptDebugger(text);
    }

    // Narrow text that is not well-formed UTF-8 still prints, with U+FFFD in place of the bad bytes: reporting a
    // problem must not raise one.
    void Print(const std::string& utf8, bool newline)
    {
        Print(WString::FromUtf8Lossy(utf8), newline);
    }

    void Print(const String& utf8, bool newline)
    {
        Print(WString::FromUtf8Lossy(utf8), newline);
    }

    void Print(const orvantis::table& value, bool newline)
    {
        Print(static_cast<std::string>(value), newline);
    }

    // A null pointer prints as empty text.
    void Print(const char* utf8, bool newline)
    {
        Print(WString::FromUtf8Lossy(utf8 ? utf8 : ""), newline);
    }

    // Without this overload a u"" literal would go to Print(bool): a pointer converts to bool by a
    // standard conversion, which ranks ahead of the one to WString.
    void Print(const char16_t* text, bool newline)
    {
        Print(WString(text), newline);
    }

    void Print(const wchar_t* text, bool newline)
    {
        Print(WString(text), newline);
    }

    void Print(int value, bool newline)
    {
        PrintInteger(value, newline);
    }

    void Print(unsigned int value, bool newline)
    {
        PrintInteger(value, newline);
    }

    void Print(long value, bool newline)
    {
        PrintInteger(value, newline);
    }

    void Print(unsigned long value, bool newline)
    {
        PrintInteger(value, newline);
    }

    void Print(long long value, bool newline)
    {
        PrintInteger(value, newline);
    }

    void Print(unsigned long long value, bool newline)
    {
        PrintInteger(value, newline);
    }

    void Print(float value, bool newline)
    {
        Print(WString(value), newline);
    }

    void Print(double value, bool newline)
    {
        Print(WString(value), newline);
    }

    void Print(bool value, bool newline)
    {
        Print(value ? u"true" : u"false", newline);
    }

    void RuntimeError(const WString& message)
    {
        // The listeners come first, so when one asks for the end the message is neither printed
        // nor shown. std::exit does not unwind the stack: destructors of local objects in the
        // callers do not run.
        if (!OfferErrorToListeners(message))
            std::exit(1);
        // An EVENT_PRINT listener can silence this line, but the box and the exception still
        // follow.
        Print(message, true);
        if (Platform::IsMainThread())
            Notify(message, u"Runtime Error", true);
        throw std::runtime_error(message.ToAnsiString());
    }

    void Assert(bool condition)
    {
        if (!condition)
            RuntimeError(u"Assert failed.");
    }

    // The caller builds the message before the condition is tested, so a costly text is paid for
    // even when the check passes.
    void Assert(bool condition, const WString& message)
    {
        if (!condition)
            RuntimeError(message);
    }

    void Assert(std::shared_ptr<Object> object)
    {
        if (!object)
            RuntimeError(u"Assert failed.");
    }

    void Assert(std::shared_ptr<Object> object, const WString& message)
    {
        if (!object)
            RuntimeError(message);
    }
}

namespace Vornek::Core
{
    void SetScriptPrintHook(ScriptPrintHook hook)
    {
        scriptPrintHook = hook;
    }
}
