/*
 * Publishes the watcher class and its factory to Lua. Names the class table does not define go to
 * GetField and SetField, so a script can keep its own values on a watcher.
 */
#include "io/FileSystemWatcher.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void FileSystemWatcher::BindClass(sol::state* lua)
    {
        lua->new_usertype<FileSystemWatcher>(
            "FileSystemWatcherClass", sol::base_classes, sol::bases<Object>(),
            sol::meta_function::index, [](FileSystemWatcher& watcher, const std::string& name) { return watcher.GetField(name); },
            sol::meta_function::new_index,
            [](FileSystemWatcher& watcher, const std::string& name, const sol::object& value) { watcher.SetField(name, value); });
        // Two overloads, because the default for subtree does not reach Lua.
        lua->set_function("CreateFileSystemWatcher",
                          sol::overload([](const WString& path) { return CreateFileSystemWatcher(path, true); },
                                        [](const WString& path, bool subtree) { return CreateFileSystemWatcher(path, subtree); }));
    }
}
