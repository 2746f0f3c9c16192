#pragma once

#include "assets/Asset.h"
#include "core/PackageSource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Vornek
{
    class Buffer;
    class Plugin;
    class Stream;

    namespace Core
    {
        class ZipArchive;
    }

    // An archive whose members the engine reads as if they lay unpacked in the archive's folder: once loaded, the
    // file functions answer for every file inside it. Zip archives are read and written; archives of other formats
    // are read through a plug-in that can open them. Paths are relative to the package, "/" separated, and looked
    // up without regard to letter case; "\" reads as "/". Members whose names would lead out of the package
    // (absolute, "..", ".") are not listed or read, and cannot be added.
    class Package : public Asset, public Core::PackageSource
    {
    public:
        // One file or folder of the package's tree.
        struct PackageFile
        {
            int32_t type = 0; // 1 file, 2 folder, 0 the root
            WString path;     // full path inside the package, case as stored
            uint64_t size = 0;
            String utf8path;       // the entry's name as stored (UTF-8)
            int64_t entryindex = -1;
            std::map<WString, std::shared_ptr<PackageFile>> children; // by one path part, case as stored
        };

        Package() = default;
        ~Package() override;

        // Lets go of the archive, forgets the index and hands a plug-in's package handle back.
        void Reset() override;
        // Opens the archive at `path`: a zip archive by its content, else through the first plug-in that takes it.
        bool Reload(LoadFlags flags) override;
        // False: a package is not read from a stream.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // Empty: a package cannot be copied.
        std::shared_ptr<Asset> Copy() override;

        // Full names of every member of a plug-in package whose file name matches the wildcard pattern.
        virtual std::vector<WString> FindFiles(const WString& pattern);
        virtual void BuildIndex();
        // Copies one member to a file on disk.
        virtual bool ExtractFile(const WString& path, const WString& destination);
        // Saves pending changes of a zip package and closes it; afterwards everything answers false, 0 or empty.
        // When the save fails the package stays open with its changes pending, and the answer is false.
        virtual bool Close();
        virtual bool DeleteFile(const WString& path, bool flush = false);
        // Writes the changes of a zip package through a temporary file; false, with an error line, when that
        // fails, and the changes then stay pending.
        virtual bool Flush();
        // The password of encrypted members, read and written from now on.
        virtual void SetPassword(const WString& password);
        // The archive's path.
        WString GetSourcePath() override { return path; }
        // 0 absent, 1 file, 2 folder; the root "" is 0.
        int FileType(const WString& path) override;
        uint64_t FileSize(const WString& path) override;
        // Seconds since 1970.
        virtual uint64_t FileTime(const WString& path);
        // Names of the members of a folder ("" for the top level).
        std::vector<WString> LoadDir(const WString& path) override;
        std::shared_ptr<Stream> ReadFile(const WString& path) override;
        // Adds or replaces a member with a copy of the data (encrypted when a password is set); readable at once,
        // written by Flush, Close or (with flush) now. With flush, false when the save fails; the member then
        // stays pending.
        virtual bool AddFile(const WString& path, std::shared_ptr<Buffer> data, bool flush = false);

        // Publishes "PackageClass", "LoadPackage", "CreatePackage" and "Package".
        static void BindClass(sol::state* lua);

        std::map<WString, std::shared_ptr<Buffer>> pendingfiles;
        std::vector<std::shared_ptr<Buffer>> pendingbuffers;
        std::map<WString, PackageFile> entries;
        std::shared_ptr<Core::ZipArchive> archive;
        WString password;
        std::shared_ptr<Plugin> plugin;
        uint64_t handle = 0;
        std::map<WString, std::vector<WString>> pluginfiles;
        bool closed = false;
        std::shared_ptr<PackageFile> root;
        // Lower-cased full path inside the package ("" for the root) to its record; hashed, as every lookup of
        // the package goes through it.
        std::unordered_map<WString, std::shared_ptr<PackageFile>> index;
        bool dirty = true;
        bool zip = true;
        bool modified = false;

    private:
        friend std::shared_ptr<Package> CreatePackage(const WString& path);

        bool OpenZip();
        bool SavePending();
        enum class PluginAnswer
        {
            Opened,
            Refused, // a plug-in's PackageValid said no: the load fails without a message
            NoneTook,
        };
        PluginAnswer OpenThroughPlugins(LoadFlags flags);
        void BuildIndexIfDirty();
        // The archive entry of a path: the one stored under exactly that name, else the indexed one; -1 when none.
        int64_t FindEntry(const WString& path);
        const PackageFile* Lookup(const WString& path);
        std::shared_ptr<Stream> ReadZipFile(const WString& path);
        std::shared_ptr<Stream> ReadPluginFile(const WString& path);

        // The archive's path and its folder, for the paths of the streams read.
        std::pair<WString, WString> folder;
        // One thread at a time uses a package's index and pending files.
        std::recursive_mutex lock;
    };

    // Opens a package (or returns the live one of that path), caches it and lists it with the engine, so that the
    // file functions read its members. Empty, with "Error: Failed to load package ..." unless LOAD_QUIET, when
    // nothing can open it.
    std::shared_ptr<Package> LoadPackage(const WString& path, LoadFlags flags = LOAD_DEFAULT);
    // A new, empty zip package at a path ending in ".zip" (an existing file there is replaced). It is neither
    // cached nor listed: members are added with AddFile and written by Flush or Close.
    std::shared_ptr<Package> CreatePackage(const WString& path);
}
