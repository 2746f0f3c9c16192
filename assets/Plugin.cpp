/*
 * Loads a plug-in library, checks it and wraps calls to its C exports. LoadPlugin turns the asked
 * path into a library path and runs Reload, which opens the library, looks up the entry points,
 * checks them and reads the JSON description; the first step that fails ends the load. The model
 * loader and the plug-in itself are listed with the engine after those steps have passed. The
 * package methods further down test that their export exists and then hold a Call, which takes the
 * plug-in's mutex unless the description declares it thread-safe.
 */
#include "assets/Plugin.h"

#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/JsonText.h"
#include "core/Mutex.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "io/Buffer.h"
#include "platform/SharedLibrary.h"

#include <iostream>

namespace Vornek
{
    namespace
    {
        constexpr int InfoBufferSize = 1024;

        // Where a plug-in path points: an absolute path as given; a relative one inside the Plugins folder beside
        // the program. A missing extension becomes ".so", and ".dll" (as scripts written for Windows say) too.
        WString PluginLibraryPath(const WString& asked)
        {
            WString path = NormalizePath(asked);
            if (path.empty() || path.front() != u'/')
            {
                // The prefix is dropped, whatever its case, because the folder is added again
                // below: "plugins/Foo.dll" and "Foo" both end as Foo.so in the Plugins folder.
                if (path.Lower().StartsWith(u"plugins/"))
                    path.erase(0, 8);
                path = AppDir() + u"/Plugins/" + path;
            }
            path = RealPath(path);
            const WString extension = ExtractExt(path).Lower();
            if (extension.empty() || extension == u"dll")
                path = StripExt(path) + WString(Platform::SharedLibrarySuffix());
            return path;
        }

        template <typename Function>
        void Bind(Plugin& plugin, Function& slot, const char* name)
        {
            // A symbol lookup carries no type, so the slot's declared type has to match the
            // export's real signature. A missing export leaves the slot null, which is why callers
            // test it first.
            slot = reinterpret_cast<Function>(plugin.GetFunction(name));
        }

        const nlohmann::json* Member(const nlohmann::json& object, const char* key, nlohmann::json::value_t type)
        {
            // A missing key and a value of another type both give null, so callers handle one
            // case: "threadSafe": 1 is a number, not a boolean, and counts as absent. The pointer
            // leads into `object` and lasts no longer than it.
            const auto found = object.find(key);
            return found != object.end() && found->type() == type ? &*found : nullptr;
        }
    }

    Plugin::Plugin() : mutex(CreateMutex())
    {
    }

    Plugin::~Plugin()
    {
        // `loaded` keeps a plug-in whose load failed from announcing an unload.
        if (!path.empty() && loaded)
            Print(u"Unloading plugin \"" + RelativePath(path, WString()) + u"\".");
        Reset();
    }

    void Plugin::Reset()
    {
        mutex = CreateMutex();
        // The addresses in `functions` and `exports` lead into this library, so they are dropped
        // together with it; none of them may be called after this point.
        module.reset();
        functions.clear();
        exports = EntryPoints();
        extensions.clear();
        title.clear();
        description.clear();
    }

    bool Plugin::Reload(LoadFlags flags)
    {
        // `module` is set as soon as the library opens. A Reload that failed to open it may
        // therefore be repeated, while one that failed in a later step is refused here.
        if (module)
        {
            Print("Error: Plugins cannot be reloaded.");
            return false;
        }
        Reset();
        if ((flags & LOAD_QUIET) == 0)
            Print(u"Loading plugin \"" + Core::ProgramShownPath(path) + u"\"");
        if (!OpenLibrary(flags))
        {
            if ((flags & LOAD_QUIET) == 0)
                Print(u"Error: Failed to load library \"" + Core::ShownPath(path) + u"\".");
            return false;
        }
        BindEntryPoints();
        if (!CheckPackageExports())
            return false;
        if (!exports.GetPluginInfo)
        {
            if ((flags & LOAD_QUIET) == 0)
                Print("Error: Plugin info function not found.");
            return false;
        }
        if (!ReadInformation(flags))
            return false;
        // This has to follow ReadInformation, which fills `extensions`. SharedFromThis needs the
        // plug-in to be owned by a shared pointer already, as LoadPlugin arranges.
        if (exports.LoadModel)
        {
            auto loader = std::make_shared<Core::Loader>();
            loader->plugin = std::static_pointer_cast<Plugin>(SharedFromThis());
            for (const std::string& extension : extensions)
                loader->extensions.push_back(WString(extension));
            Core::GetGameEngine()->modelloaders.push_back(loader);
        }
        loaded = true;
        return true;
    }

    // The library is opened by its absolute path, so the current folder is never changed (other threads may be
    // loading files relative to it) and the program's own library search rules decide nothing.
    bool Plugin::OpenLibrary(LoadFlags)
    {
        // The qualifier is needed because the member FileType, which asks a plug-in package, hides
        // the free function of the same name.
        if (Vornek::FileType(ExtractDir(path), false) != 2)
        {
            Print("Folder does not exist.");
            return false;
        }
        const WString cased = CasedPath(path);
        if (!cased.empty())
            path = cased;
        // The + 1 skips the dot of the suffix: ".so" is compared as "so" with the lower-cased
        // extension, so "Foo.SO" passes too.
        if (Vornek::FileType(path, false) != 1 || ExtractExt(path).Lower() != WString(Platform::SharedLibrarySuffix() + 1))
            return false;
        // The library stays in a local until it has opened, so a failure leaves `module` null.
        auto library = std::make_unique<Platform::SharedLibrary>();
        if (!library->Open(Core::NativePath(path)))
        {
            Print(u"Failed to load plugin \"" + Core::ShownPath(path) + u"\" (error " + WString(library->Error()) +
                u")");
            return false;
        }
        module = std::move(library);
        return true;
    }

    void Plugin::BindEntryPoints()
    {
        Bind(*this, exports.GetPluginInfo, "GetPluginInfo");
        Bind(*this, exports.CreateContext, "CreateContext");
        Bind(*this, exports.FreeContext, "FreeContext");
        Bind(*this, exports.LoadModel, "LoadModel");
        Bind(*this, exports.SaveModel, "SaveModel");
        Bind(*this, exports.FilterMesh, "FilterMesh");
        Bind(*this, exports.LoadPackage, "LoadPackage");
        Bind(*this, exports.ReadStream, "ReadStream");
        Bind(*this, exports.WriteStream, "WriteStream");
        Bind(*this, exports.FreePackage, "FreePackage");
        Bind(*this, exports.LoadDir, "LoadDir");
        Bind(*this, exports.FileType, "FileType");
        Bind(*this, exports.FileSize, "FileSize");
        Bind(*this, exports.GetLoadedFile, "GetLoadedFile");
        Bind(*this, exports.ListFiles, "ListFiles");
        Bind(*this, exports.PackageValid, "PackageValid");
        // This slot is already a void pointer, so the address is stored without Bind's cast.
        exports.SetFunctionPointer = GetFunction("SetFunctionPointer");
        Bind(*this, exports.ConvertPixmap, "ConvertPixmap");
        Bind(*this, exports.LoadTexture, "LoadTexture");
        Bind(*this, exports.SaveTexture, "SaveTexture");
        Bind(*this, exports.LoadMaterial, "LoadMaterial");
        exports.SaveMaterial = GetFunction("SaveMaterial");
    }

    bool Plugin::CheckPackageExports()
    {
        // A plug-in without LoadPackage offers no package format and passes. With it, both other
        // exports are required, and each missing one is reported before the check fails.
        if (!exports.LoadPackage)
            return true;
        if (!exports.ReadStream)
            Print("Error: Required plugin function ReadStream is missing.");
        if (!exports.FreePackage)
            Print("Error: Required plugin function FreePackage is missing.");
        return exports.ReadStream && exports.FreePackage;
    }

    bool Plugin::ReadInformation(LoadFlags flags)
    {
        std::string text(InfoBufferSize, '\0');
        // The plug-in is told one byte less than the buffer holds, so the last byte stays zero. A
        // result above 1023 is taken as the length needed: for 3000 the buffer grows to 3001 bytes
        // and the second call is offered 3000.
        int length = exports.GetPluginInfo(text.data(), InfoBufferSize - 1);
        if (length > InfoBufferSize - 1)
        {
            text.assign(static_cast<std::size_t>(length) + 1, '\0');
            // The second answer may be larger again; the limit keeps the length within what was
            // offered, so the resize below cannot count bytes that were never written.
            length = std::min(exports.GetPluginInfo(text.data(), length), length);
        }
        // A negative length is taken as no text at all.
        text.resize(static_cast<std::size_t>(std::max(length, 0)));
        // The text ends at its first zero byte, so a length that counts the terminator does no
        // harm: "{}" reported as 3 is cut back to 2 characters before parsing.
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));

        const Core::JsonReading reading = Core::ReadJsonText(text);
        const nlohmann::json& root = reading.value;
        if (reading.Failed())
        {
            Print(text);
            std::cout << reading.error << std::endl;
            if ((flags & LOAD_QUIET) == 0)
                Print("Warning: Invalid plugin information.");
            return false;
        }
        // "quillonPlugin" wins when both keys hold objects; if it is absent or of another type,
        // "plugin" is tried.
        const nlohmann::json* object = root.is_object() ? Member(root, "quillonPlugin", nlohmann::json::value_t::object) : nullptr;
        if (!object && root.is_object())
            object = Member(root, "plugin", nlohmann::json::value_t::object);
        if (!object)
        {
            Print("Warning: Invalid plugin information.");
            return false;
        }
        // `object` points into `reading`, which ends with this method, so the description is
        // copied.
        info = *object;
        ApplyInformation(info);
        return true;
    }

    // Values of another JSON type than the expected one are ignored.
    void Plugin::ApplyInformation(const nlohmann::json& object)
    {
        using Type = nlohmann::json::value_t;
        if (const auto* value = Member(object, "title", Type::string))
            title = WString(value->get<std::string>());
        if (const auto* value = Member(object, "filter", Type::string))
            filter = value->get<std::string>();
        if (const auto* value = Member(object, "description", Type::string))
            description = value->get<std::string>();
        // Without a boolean here `threadSafe` keeps its value, false in a new plug-in, and calls
        // are made under the mutex.
        if (const auto* value = Member(object, "threadSafe", Type::boolean))
            threadSafe = value->get<bool>();
        if (const auto* value = Member(object, "author", Type::string))
            author = WString(value->get<std::string>());
        // One "extension" string may name several, split at commas: elements with "gltf,glb" and
        // "obj" add gltf, glb and obj in that order. Elements that are not objects are skipped.
        if (const auto* list = Member(object, "loadModelExtensions", Type::array))
        {
            for (const auto& element : *list)
            {
                if (!element.is_object())
                    continue;
                if (const auto* names = Member(element, "extension", Type::string))
                    for (const WString& piece : WString(names->get<std::string>()).Split(u","))
                        extensions.push_back(piece.ToUtf8String());
            }
        }
    }

    bool Plugin::Load(std::shared_ptr<Stream>, LoadFlags)
    {
        return false;
    }

    std::shared_ptr<Asset> Plugin::Copy()
    {
        return nullptr;
    }

    void* Plugin::GetFunction(const std::string& name)
    {
        const auto cached = functions.find(name);
        if (cached != functions.end())
            return cached->second;
        // With no library open the null is remembered as well. Reload clears the map through Reset
        // before opening, so a name asked for too early is looked up again afterwards.
        void* address = module ? module->Symbol(name.c_str()) : nullptr;
        functions[name] = address;
        return address;
    }

    void* Plugin::CreateContext()
    {
        return exports.CreateContext ? exports.CreateContext() : nullptr;
    }

    void Plugin::FreeContext(void* ctx)
    {
        // If CreateContext is missing but FreeContext exists, a Call passes the null context on to
        // the export.
        if (exports.FreeContext)
            exports.FreeContext(ctx);
    }

    std::vector<WString> Plugin::LoadDir(uint64_t package, const WString& folder)
    {
        std::vector<WString> names;
        // Both exports are needed: LoadDir gives the number of names and GetLoadedFile each name
        // by index.
        if (!exports.LoadDir || !exports.GetLoadedFile)
            return names;
        // One Call spans the count and the loop, so for a plug-in that is not thread-safe no other
        // Call can come between them. No context is made, since these exports take the package
        // handle instead.
        Call call(*this, false);
        auto* handle = reinterpret_cast<void*>(package);
        const int count = exports.LoadDir(handle, folder.c_str(), 3);
        for (int i = 0; i < count; ++i)
            names.emplace_back(exports.GetLoadedFile(handle, i));
        return names;
    }

    bool Plugin::WriteStream(uint64_t package, const WString& file, std::shared_ptr<Buffer> data)
    {
        // Missing data is refused here because its address and size are read below.
        if (!exports.WriteStream || !data)
            return false;
        Call call(*this, false);
        return exports.WriteStream(reinterpret_cast<void*>(package), file.c_str(), data->Data(), data->GetSize()) != 0;
    }

    int Plugin::FileType(uint64_t package, const WString& file)
    {
        if (!exports.FileType)
            return 0;
        Call call(*this, false);
        return exports.FileType(reinterpret_cast<void*>(package), file.c_str());
    }

    int Plugin::FileSize(uint64_t package, const WString& file)
    {
        // A missing export also answers 0, so the result alone does not tell it from an empty
        // file.
        if (!exports.FileSize)
            return 0;
        Call call(*this, false);
        return exports.FileSize(reinterpret_cast<void*>(package), file.c_str());
    }

    Plugin::Call::Call(Plugin& plugin, bool withContext) : plugin(plugin), withContext(withContext)
    {
        if (!plugin.threadSafe)
        {
            // The Call keeps its own reference to the mutex. Reset gives the plug-in a new one,
            // and the destructor must unlock the one that was locked here.
            mutex = plugin.mutex;
            mutex->Lock();
        }
        // The context is created after locking, so CreateContext runs under the mutex as well.
        if (withContext)
            ctx = plugin.CreateContext();
    }

    Plugin::Call::~Call()
    {
        // The reverse of the constructor: the context is freed while the lock is still held, then
        // the mutex is released.
        if (withContext)
            plugin.FreeContext(ctx);
        if (mutex)
            mutex->Unlock();
    }

    std::shared_ptr<Plugin> LoadPlugin(const WString& asked, LoadFlags flags)
    {
        auto plugin = std::make_shared<Plugin>();
        plugin->path = PluginLibraryPath(asked);
        if (!plugin->Reload(flags))
        {
            if ((flags & LOAD_QUIET) == 0)
                Print(u"Error: Failed to load plugin \"" + Core::ShownPath(plugin->path) + u"\"");
            return nullptr;
        }
        // Reached only after a complete load; on failure the local pointer goes away and the
        // destructor frees what had been opened.
        Core::GetGameEngine()->AddPlugin(plugin);
        return plugin;
    }
}
