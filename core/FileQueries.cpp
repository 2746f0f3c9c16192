/*
 * Answers questions about a path, and opens it, by trying several sources in turn. AskLayers and
 * AskPackages do the walking: the callback stores its answer in a variable of the caller and
 * returns whether to stop, so lookups end at the first hit while LoadDir returns false to gather
 * from all. A URL is first turned into the path of its cache file, which then goes through the
 * same functions again as an ordinary path. The layer lists and the busy flag live in the core
 * state, so nested calls made by a layer see them too.
 */
#include "core/FileQueries.h"

#include "core/CoreState.h"
#include "core/Downloads.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/WebCache.h"
#include "core/IOSystem.h"
#include "core/PackageSource.h"
#include "core/Stream.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace Vornek
{
    namespace
    {
        using Layers = std::vector<std::shared_ptr<IOSystem>>;

        Core::FileSystemState& Files()
        {
            return Core::GetCoreState().files;
        }

        // Asks each layer of a list in order, with the busy flag set around each call, until one answers; layers
        // are skipped while a layer runs. `ask` returns true when the answer is final.
        template <typename Ask>
        void AskLayers(const Layers& layers, Ask&& ask)
        {
            auto& files = Files();
            // A layer may call these file functions itself. The nested call then returns here and
            // leaves the caller's answer at its initial value, so it goes on to the disk and the
            // packages; without this test a layer asking about its own path would recurse without
            // end.
            if (files.layerBusy)
                return;
            // The copy also holds a reference to each layer for the whole walk. A layer added
            // meanwhile is first asked on the next walk.
            const Layers snapshot = layers; // a layer may add layers
            for (const auto& layer : snapshot)
            {
                files.layerBusy = true;
                bool done = false;
                try
                {
                    done = ask(*layer);
                }
                catch (...)
                {
                    // The flag must drop before the exception leaves, or later calls would skip
                    // the layers for good.
                    files.layerBusy = false;
                    throw;
                }
                files.layerBusy = false;
                if (done)
                    return;
            }
        }

        std::optional<Platform::EntryInfo> QueryDisk(const WString& path)
        {
            return Platform::QueryEntry(Core::NativePath(path));
        }

        int DiskType(const WString& path)
        {
            const auto entry = QueryDisk(path);
            if (!entry)
                return 0;
            if (entry->kind == Platform::EntryKind::Folder)
                return 2;
            // An entry that is neither a file nor a folder counts as absent, so the search goes on
            // to the next source.
            return entry->kind == Platform::EntryKind::File ? 1 : 0;
        }

        // The name of a path inside a package: relative to the package file's folder, lower-case, without a leading
        // "/"; empty when the path lies outside that folder.
        std::optional<WString> NameInPackage(Core::PackageSource& package, const WString& lowerAbsolute)
        {
            // RelativePath handing the path back unchanged is read as "outside the folder". For a
            // package /game/data.pak, the path /game/art/a.png becomes art/a.png. An empty name is
            // still a valid answer and differs from nullopt.
            WString name = RelativePath(lowerAbsolute, ExtractDir(package.GetSourcePath().Lower()));
            if (name == lowerAbsolute)
                return std::nullopt;
            if (!name.empty() && name.front() == u'/')
                name.erase(0, 1);
            return name;
        }

        // Calls `ask` with each live package that the path lies in, and the path's name there, until it returns
        // true.
        template <typename Ask>
        void AskPackages(const WString& path, Ask&& ask)
        {
            // Both this path and the package's are lowered before they are compared, so letter
            // case does not matter in packages.
            const WString lowerAbsolute = RealPath(path).Lower();
            if (lowerAbsolute.empty())
                return;
            for (const auto& package : Core::GetPackages())
            {
                const auto name = NameInPackage(*package, lowerAbsolute);
                if (name && ask(package, *name))
                    return;
            }
        }

        // The package that has the path (a file or folder), and the path's name in it.
        std::pair<std::shared_ptr<Core::PackageSource>, WString> FindInPackages(const WString& path)
        {
            std::pair<std::shared_ptr<Core::PackageSource>, WString> found;
            AskPackages(path, [&](const std::shared_ptr<Core::PackageSource>& package, const WString& name) {
                if (package->FileType(name) == 0)
                    return false;
                // Storing the shared pointer keeps the package alive for the caller after the
                // walk. When no package matches, the pointer stays null, and callers test that.
                found = {package, name};
                return true;
            });
            return found;
        }

        // Makes sure the folder of a URL's cache file exists, printing the failure.
        bool MakeCacheFolder(const WString& cacheFile)
        {
            const WString folder = ExtractDir(cacheFile);
            if (FileType(folder, true) == 2 || CreateDir(folder, true))
                return true;
            Print(u"Error: Failed to create directory \"" + folder + u"\".");
            return false;
        }

        // The cache file of a URL after downloading it when needed; empty when that failed.
        WString CachedCopy(const WString& url, bool downloadAgain)
        {
            const WString cacheFile = Core::WebCacheFile(url);
            if (cacheFile.empty())
                return {};
            // An existing cache file is used as it is, with no check of its age; only
            // downloadAgain replaces it.
            if (!downloadAgain && FileType(cacheFile, true) == 1)
                return cacheFile;
            // The folder has to exist before the download can write into it, and the short circuit
            // skips the download when it cannot be made.
            if (!MakeCacheFolder(cacheFile) || !DownloadFile(url, cacheFile))
                return {};
            return cacheFile;
        }

        // Opens `path` but labels the stream with `streamPath`, which may differ or be empty. The
        // "e" in the callers' modes asks the C library to close the handle in child processes that
        // run another program.
        std::shared_ptr<Stream> OpenOnDisk(const WString& path, const char* mode, const WString& streamPath,
                                           bool readable, bool writable)
        {
            std::FILE* handle = std::fopen(Core::NativePath(path).c_str(), mode);
            if (!handle)
                return nullptr;
            // A folder opens for reading; asking the open file saves looking the path up twice.
            const auto entry = Platform::QueryOpenFile(handle);
            if (entry && entry->kind == Platform::EntryKind::Folder)
            {
                // No stream holds the handle yet, so it has to be closed by hand.
                std::fclose(handle);
                return nullptr;
            }
            auto stream = std::make_shared<Stream>();
            stream->Attach(handle, streamPath, readable, writable);
            return stream;
        }

        // Compares lower-case forms first and the exact text only on a tie, so "b", "a", "A" sort
        // as "A", "a", "b". The tie-break matters because std::sort may otherwise leave names
        // differing only in case in either order. The casts pick the plain code-unit comparison of
        // the base string.
        bool NameOrder(const WString& a, const WString& b)
        {
            const WString lowerA = a.Lower();
            const WString lowerB = b.Lower();
            if (lowerA != lowerB)
                return static_cast<const std::u16string&>(lowerA) < static_cast<const std::u16string&>(lowerB);
            return static_cast<const std::u16string&>(a) < static_cast<const std::u16string&>(b);
        }
    }

    int FileType(const WString& path, bool packages)
    {
        int type = 0;
        AskLayers(Files().firstLayers, [&](IOSystem& layer) { return (type = layer.FileType(path)) != 0; });
        if (type != 0)
            return type;
        // A URL is settled in this branch, as 1 or 0: it is not looked for in packages or the last
        // layers. The inner call gets the cache file's path, so it does not come back here.
        if (IsUrl(path))
        {
            const WString cacheFile = Core::WebCacheFile(path);
            if (cacheFile.empty())
                return 0;
            if (FileType(cacheFile, true) == 1)
                return 1;
            return MakeCacheFolder(cacheFile) && DownloadFile(path, cacheFile) ? 1 : 0;
        }
        // The disk comes before the packages, so a loose file hides a packaged one of the same
        // name.
        if ((type = DiskType(path)) != 0)
            return type;
        if (packages)
            AskPackages(path, [&](const std::shared_ptr<Core::PackageSource>& package, const WString& name) {
                return (type = package->FileType(name)) != 0;
            });
        if (type != 0)
            return type;
        AskLayers(Files().lastLayers, [&](IOSystem& layer) { return (type = layer.FileType(path)) != 0; });
        return type;
    }

    uint64_t FileSize(const WString& path, bool packages)
    {
        uint64_t size = 0;
        // A layer that answers 0 counts as not knowing the file, and the search goes on.
        AskLayers(Files().firstLayers, [&](IOSystem& layer) { return (size = layer.FileSize(path)) != 0; });
        if (size != 0)
            return size;
        const WString onDisk = IsUrl(path) ? CachedCopy(path, false) : path;
        // Packages are left out of this test because the size is then read from the disk; packaged
        // files are handled below. An empty path means that the URL could not be fetched.
        if (!onDisk.empty() && FileType(NormalizePath(RealPath(onDisk)), false) == 1)
        {
            const auto entry = QueryDisk(onDisk);
            // A file found here ends the search even when its size is 0.
            return entry ? entry->size : 0;
        }
        if (packages)
            if (const auto [package, name] = FindInPackages(path); package)
                return package->FileSize(name);
        AskLayers(Files().lastLayers, [&](IOSystem& layer) { return (size = layer.FileSize(path)) != 0; });
        return size;
    }

    uint64_t FileTime(const WString& path, bool packages)
    {
        const WString onDisk = IsUrl(path) ? CachedCopy(path, false) : path;
        if (!onDisk.empty() && FileType(onDisk, false) == 1)
        {
            const auto entry = QueryDisk(NormalizePath(onDisk));
            // A time before 1970 would wrap to a huge number when made unsigned, so it gives 0.
            return entry && entry->modified > 0 ? static_cast<uint64_t>(entry->modified) : 0;
        }
        // The package's own path goes through the whole function again, so a package that itself
        // lies in another package takes the outer one's time.
        if (packages)
            if (const auto [package, name] = FindInPackages(path); package)
                return FileTime(package->GetSourcePath(), true);
        return 0;
    }

    std::vector<WString> LoadDir(const WString& path, bool packages)
    {
        // Sources are joined without removing duplicates: a name both on disk and in a package is
        // listed twice.
        std::vector<WString> names;
        const auto append = [&names](const std::vector<WString>& more) {
            names.insert(names.end(), more.begin(), more.end());
        };
        AskLayers(Files().firstLayers, [&](IOSystem& layer) {
            append(layer.LoadDir(path));
            return false;
        });
        const WString folder = RealPath(path);
        // A folder that resolves to a URL has no listing on disk, so only the layers and packages
        // add names.
        if (!folder.empty() && !IsUrl(folder))
            if (const auto listed = Platform::ListFolder(Core::NativePath(folder)))
                for (const std::string& name : *listed)
                    names.push_back(Core::PathFromNative(name));
        if (packages)
            AskPackages(path, [&](const std::shared_ptr<Core::PackageSource>& package, const WString& name) {
                append(package->LoadDir(name));
                return false;
            });
        AskLayers(Files().lastLayers, [&](IOSystem& layer) {
            append(layer.LoadDir(path));
            return false;
        });
        std::sort(names.begin(), names.end(), NameOrder);
        return names;
    }

    bool CreateDir(const WString& path, bool recursive)
    {
        if (FileType(path, true) == 2)
            return true;
        const WString normalized = NormalizePath(path);
        if (!recursive)
            return Platform::MakeFolder(Core::NativePath(normalized));
        WString step;
        const std::vector<WString> pieces = normalized.Split(u"/");
        for (std::size_t i = 0; i < pieces.size(); ++i)
        {
            // Builds the path one piece at a time, parents first. For "/a/b" the first piece is
            // empty and is skipped, then come "/a" and "/a/b". Folders already on disk are passed
            // over.
            step = i == 0 ? pieces[i] : step + u"/" + pieces[i];
            if (step.empty() || DiskType(step) == 2)
                continue;
            // Another process may make the same folder at the same moment.
            if (!Platform::MakeFolder(Core::NativePath(step)) && DiskType(step) != 2)
                return false;
        }
        return true;
    }

    std::shared_ptr<Stream> ReadFile(const WString& path, int flags)
    {
        std::shared_ptr<Stream> stream;
        AskLayers(Files().firstLayers, [&](IOSystem& layer) { return (stream = layer.ReadFile(path)) != nullptr; });
        if (stream)
        {
            // The layer's stream is relabelled with the resolved path, whatever path the layer
            // gave it.
            stream->path = RealPath(path);
            return stream;
        }
        if (IsUrl(path))
        {
            const WString cacheFile = CachedCopy(path, (flags & Core::READFILE_DOWNLOAD_AGAIN) != 0);
            // The cache file is opened as an ordinary path, which labels the stream with that
            // file; the line below puts the URL back. The flags are not passed on.
            if (cacheFile.empty() || !(stream = ReadFile(cacheFile, 0)))
                return nullptr;
            stream->path = path;
            return stream;
        }
        if ((stream = OpenOnDisk(path, "rbe", path, true, false)))
            return stream;
        if ((flags & Core::READFILE_SKIP_PACKAGES) == 0)
            AskPackages(path, [&](const std::shared_ptr<Core::PackageSource>& package, const WString& name) {
                return (stream = package->ReadFile(name)) != nullptr;
            });
        if (stream)
        {
            stream->canread = true;
            return stream;
        }
        AskLayers(Files().lastLayers, [&](IOSystem& layer) { return (stream = layer.ReadFile(path)) != nullptr; });
        return stream;
    }

    std::shared_ptr<Stream> WriteFile(const WString& path)
    {
        const WString resolved = RealPath(path);
        // The test is on the resolved path because a relative path can resolve to a URL, which
        // cannot be written.
        if (resolved.empty() || IsUrl(resolved))
            return nullptr;
        return OpenOnDisk(resolved, "wbe", resolved, false, true);
    }

    std::shared_ptr<Stream> OpenFile(const WString& path)
    {
        if (IsUrl(path))
            return nullptr;
        // Mode "r+" opens only a file that exists, so a missing one is created and closed first.
        // An existing file is not truncated.
        if (FileType(path, true) != 1)
            if (auto created = WriteFile(path))
                created->Close();
        return OpenOnDisk(path, "r+be", WString(), true, true);
    }

    String LoadString(const WString& path)
    {
        const auto stream = ReadFile(path, 0);
        if (!stream)
            return {};
        String bytes;
        // Reads from the stream's current position, which need not be 0. The min keeps the
        // unsigned subtraction from wrapping: size 10 at position 4 gives 6, and at position 12
        // gives 0.
        bytes.resize(static_cast<std::size_t>(stream->GetSize() - std::min(stream->GetSize(), stream->GetPosition())));
        stream->Read(bytes.data(), bytes.size());
        return bytes;
    }

    WString LoadWString(const WString& path)
    {
        const auto stream = ReadFile(path, 0);
        if (!stream)
            return {};
        const uint64_t start = stream->GetPosition();
        // The size test makes sure that two bytes remain, so a file of 0 or 1 byte is not probed
        // for the mark.
        if (stream->GetSize() > start + 1 && stream->ReadShort() == 0xFEFF)
            return stream->ReadWString(0);
        // The probe may have moved past two bytes that belong to the text, so go back before
        // reading it as UTF-8.
        stream->Seek(start);
        return WString(static_cast<const std::string&>(stream->ReadString(0)));
    }
}
