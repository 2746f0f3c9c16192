/*
 * Publishes the desktop functions to Lua as global functions. Each is wrapped in a lambda, because
 * a plain function pointer would lose the C++ default arguments and could not leave out trailing
 * ones. The wrappers fill in missing arguments and pass the call on.
 */
#include "core/Desktop.h"

#include "core/Stream.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek::Core
{
    void BindDesktopFunctions(sol::state* lua)
    {
        lua->set_function("RequestFile", [](const WString& title, sol::optional<WString> path,
                                            sol::optional<WString> filter, sol::optional<int> filterIndex,
                                            sol::optional<bool> save) {
            // The fallbacks repeat the defaults of the C++ declaration, so both must be changed
            // together.
            return RequestFile(title, path ? *path : WString(), filter ? *filter : WString(),
                               filterIndex ? *filterIndex : 0, save && *save);
        });
        lua->set_function("RequestDir", [](const WString& title, sol::optional<WString> path) {
            return RequestDir(title, path ? *path : WString());
        });
        lua->set_function("OpenDir", [](const WString& path) { return OpenDir(path); });
        lua->set_function("RunFile", [](const WString& file, sol::optional<WString> parameters) {
            return RunFile(file, parameters ? *parameters : WString());
        });
        // Two overloads let sol choose by the arguments given: without a stream nothing is
        // captured, with one the output is written into it.
        lua->set_function("Command", sol::overload([](const WString& command) { return Command(command); },
                                                   [](const WString& command, std::shared_ptr<Stream> output) {
                                                       return Command(command, std::move(output));
                                                   }));
    }
}
