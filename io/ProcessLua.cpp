/*
 * Publishes Process to Lua as a class with read-only stream properties, next to the function that
 * starts a child and the status constants scripts compare GetStatus with.
 */
#include "io/Process.h"

#include "io/PipeStream.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // sol picks the Lua class from the static type, so the pointer is widened to Stream here.
        // The result shares ownership, and a script may keep it longer than the process.
        std::shared_ptr<Stream> AsStream(const std::shared_ptr<PipeStream>& stream)
        {
            return stream;
        }
    }

    void Process::BindClass(sol::state* lua)
    {
        lua->new_usertype<Process>(
            "ProcessClass", sol::base_classes, sol::bases<Object>(),
            "Wait", &Process::Wait,
            "Close", &Process::Close,
            "GetStatus", &Process::GetStatus,
            "readstream", sol::readonly_property([](const Process& process) { return AsStream(process.GetOutputStream()); }),
            "errorstream", sol::readonly_property([](const Process& process) { return AsStream(process.GetErrorStream()); }),
            "writestream", sol::readonly_property([](const Process& process) { return AsStream(process.GetInputStream()); }));
        // Lua cannot see the default argument of CreateProcess, so each call form gets its own
        // lambda.
        lua->set_function("CreateProcess",
                          sol::overload([](const WString& path) { return CreateProcess(path); },
                                        [](const WString& path, const WString& arguments) { return CreateProcess(path, arguments); }));
        lua->set("PROCESS_RUNNING", static_cast<int>(PROCESS_RUNNING));
        lua->set("PROCESS_FINISHED", static_cast<int>(PROCESS_FINISHED));
    }
}
