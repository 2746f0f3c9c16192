/*
 * Publishes the package type and its loading functions to a Lua state. Package::BindClass
 * registers the type first and then the global functions, both in the state passed in. The
 * bindings are small lambdas that forward to the C++ functions, so an argument a script may leave
 * out is offered as a separate overload with its value filled in here. Field reads and writes by
 * name go through GetField and SetField.
 */
#include "assets/Package.h"

#include "io/Buffer.h"
#include "core/Stream.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        void BindPackageClass(sol::state& lua)
        {
            lua.new_usertype<Package>(
                "PackageClass", sol::base_classes, sol::bases<Asset, Object>(),
                sol::meta_function::index, [](Package& package, const std::string& name) { return package.GetField(name); },
                sol::meta_function::new_index,
                [](Package& package, const std::string& name, const sol::object& value) { package.SetField(name, value); },
                "AddFile",
                sol::overload([](Package& package, const WString& path, std::shared_ptr<Buffer> data,
                                 bool flush) { return package.AddFile(path, data, flush); },
                              [](Package& package, const WString& path, std::shared_ptr<Buffer> data) {
                                  // A script that leaves out the last argument gets no flush:
                                  // AddFile(path, data) equals AddFile(path, data, false).
                                  return package.AddFile(path, data, false);
                              }),
                "ReadFile", [](Package& package, const WString& path) { return package.ReadFile(path); },
                "SetPassword", [](Package& package, const WString& password) { package.SetPassword(password); },
                "LoadDir",
                [](Package& package, const WString& path) {
                    // The names reach the script as UTF-8 strings in the order LoadDir gave them;
                    // no names give an empty list, not nil.
                    std::vector<std::string> names;
                    for (const WString& name : package.LoadDir(path))
                        names.push_back(name.ToUtf8String());
                    return names;
                },
                "FileSize", [](Package& package, const WString& path) { return package.FileSize(path); },
                "FileType", [](Package& package, const WString& path) { return package.FileType(path); },
                "ExtractFile",
                [](Package& package, const WString& path, const WString& destination) {
                    return package.ExtractFile(path, destination);
                },
                "DeleteFile",
                sol::overload([](Package& package, const WString& path, bool flush) { return package.DeleteFile(path, flush); },
                              [](Package& package, const WString& path) { return package.DeleteFile(path, false); }),
                "Flush", [](Package& package) { return package.Flush(); },
                "Close", [](Package& package) { return package.Close(); });
        }

        void BindPackageFunctions(sol::state& lua)
        {
            // Lua hands the flags over as a plain integer, so the second form casts it to
            // LoadFlags with its bits unchanged.
            lua.set_function("LoadPackage",
                sol::overload([](const WString& path) { return LoadPackage(path, LOAD_DEFAULT); },
                              [](const WString& path, int flags) { return LoadPackage(path, static_cast<LoadFlags>(flags)); }));
            lua.set_function("CreatePackage", [](const WString& path) { return CreatePackage(path); });
            // For an object of another class the cast gives an empty pointer, which sol hands to
            // Lua as nil; otherwise the result shares ownership with the argument.
            lua.set_function("Package", [](const std::shared_ptr<Object>& object) {
                return std::dynamic_pointer_cast<Package>(object);
            });
        }
    }

    void Package::BindClass(sol::state* lua)
    {
        BindPackageClass(*lua);
        BindPackageFunctions(*lua);
    }
}
