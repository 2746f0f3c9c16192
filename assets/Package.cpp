/*
 * Opens an archive, either as a zip or through a plug-in, and answers queries about its members by
 * path. Reload picks the route; afterwards the queries use the zip archive if there is one, else
 * the plug-in and its handle. For zips, a tree and a lower-cased path index are rebuilt lazily:
 * changes only set the dirty flag, and the next Lookup rebuilds. Added data waits in the pending
 * maps, where ReadFile looks first, until a save succeeds. The public queries and changes take one
 * recursive lock, since they call one another while holding it.
 */
#include "assets/Package.h"

#include "assets/AssetLoading.h"
#include "assets/GameEngine.h"
#include "assets/Plugin.h"
#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/Mutex.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "io/ZipArchive.h"

#include <chrono>
#include <cstring>
#include <new>

namespace Vornek
{
    namespace
    {
        using Lock = std::lock_guard<std::recursive_mutex>;

        constexpr int32_t ZipSignature = 0x04034B50;
        constexpr uint64_t CopyBlock = 64 * 1024;

        // Memory for a member read out of the archive; allocation failure is an answer, not an exception, so an
        // archive that lies about a size cannot bring the program down.
        class MemberBytes : public Object
        {
        public:
            // A size of 0 still allocates one byte, so a null pointer here means that memory ran
            // out and not that the member is empty.
            explicit MemberBytes(uint64_t size) : bytes(new (std::nothrow) char[size ? size : 1]) {}
            std::unique_ptr<char[]> bytes;
        };

        // A path inside a package that stays inside it: relative, and no part empty, "." or "..".
        bool StaysInside(const WString& path)
        {
            // The second character is tested for ":" to turn away drive paths such as "C:/a",
            // which do not begin with a slash.
            if (path.empty() || path.front() == u'/' || (path.size() >= 2 && path[1] == u':'))
                return false;
            std::size_t start = 0;
            // The bound is "<=" so that the empty part after a trailing slash is seen too: for
            // "a/", start becomes 2, equal to the size, the length is 0 and the path is refused.
            while (start <= path.size())
            {
                std::size_t end = path.find(u'/', start);
                if (end == WString::npos)
                    end = path.size();
                const std::size_t length = end - start;
                // Only the exact parts "." and ".." are refused; "..a" has length 3 and ".a" has a
                // second character other than a dot, so both pass.
                if (length == 0 || (length <= 2 && path[start] == u'.' && (length == 1 || path[start + 1] == u'.')))
                    return false;
                start = end + 1;
            }
            return true;
        }

        // Drops one trailing slash, so that "textures/" asks for the same index key as "textures".
        // A lone "/" is kept and is later turned away by StaysInside.
        WString MemberPath(const WString& path)
        {
            WString normal = NormalizePath(path);
            if (normal.size() > 1 && normal.back() == u'/')
                normal.pop_back();
            return normal;
        }

        uint64_t SecondsNow()
        {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
        }
    }

    // Close has to come before Reset: it saves pending zip changes, while Reset simply lets go of
    // the archive. An empty path, as left by a quiet failed load, keeps the unloading line from
    // being printed.
    Package::~Package()
    {
        if (!path.empty())
            Print(u"Unloading package \"" + Core::ShownPath(path) + u"\"");
        Close();
        Reset();
    }

    void Package::Reset()
    {
        Lock guard(lock);
        dirty = true;
        archive.reset();
        pluginfiles.clear();
        // The handle goes back to the plug-in that opened it. Zeroing it below keeps a second
        // Reset, such as the one in the destructor after an explicit call, from freeing it twice.
        if (handle && plugin && plugin->exports.FreePackage)
        {
            Plugin::Call call(*plugin, false);
            plugin->exports.FreePackage(reinterpret_cast<void*>(handle));
        }
        handle = 0;
    }

    bool Package::Reload(LoadFlags flags)
    {
        if ((flags & LOAD_QUIET) == 0)
            Print(u"Loading package \"" + Core::ShownPath(path) + u"\"");
        Reset();
        filetime = SecondsNow();
        int32_t magic = 0;
        if (const auto stream = Vornek::ReadFile(path, 0))
        {
            // A shorter file leaves the magic at 0, which is not the zip signature, so it is
            // offered to the plug-ins.
            if (stream->GetSize() >= 5)
                stream->Read(&magic, sizeof magic);
            stream->Close();
        }
        if (magic == ZipSignature)
        {
            zip = true;
            return OpenZip();
        }
        zip = false;
        const PluginAnswer answer = OpenThroughPlugins(flags);
        // A refusal returns false here without a message; only the case where no plug-in took the
        // file goes on to the error line below.
        if (answer != PluginAnswer::NoneTook)
            return answer == PluginAnswer::Opened;
        // Clearing the path also silences the destructor, which prints its line only for a package
        // with a path.
        if (flags & LOAD_QUIET)
            path.clear();
        else if (!path.empty())
            Print(u"Error: Failed to load package \"" + RelativePath(path, WString()) + u"\"");
        return false;
    }

    bool Package::OpenZip()
    {
        Lock guard(lock);
        archive = Core::ZipArchive::Open(Core::NativePath(path));
        // Whatever index exists describes an earlier archive, so the first lookup has to rebuild
        // it.
        dirty = true;
        return archive != nullptr;
    }

    // Plug-ins are given the package's absolute path and run with the current folder unchanged: other threads may
    // be reading files relative to it.
    Package::PluginAnswer Package::OpenThroughPlugins(LoadFlags flags)
    {
        for (const auto& candidate : Core::GetGameEngine()->GetPlugins())
        {
            if (!candidate->exports.LoadPackage)
                continue;
            void* opened = nullptr;
            {
                Plugin::Call call(*candidate, false);
                // A plug-in without PackageValid goes straight to LoadPackage. An answer of 0 ends
                // the whole search, so plug-ins further down the list are not asked.
                if (candidate->exports.PackageValid && candidate->exports.PackageValid(path.c_str()) == 0)
                {
                    if (flags & LOAD_QUIET)
                        path.clear();
                    return PluginAnswer::Refused;
                }
                opened = candidate->exports.LoadPackage(path.c_str());
            }
            if (opened)
            {
                // The handle means something only to the plug-in that returned it, so the two are
                // stored together; later calls test both.
                handle = reinterpret_cast<uint64_t>(opened);
                plugin = candidate;
                return PluginAnswer::Opened;
            }
        }
        return PluginAnswer::NoneTook;
    }

    bool Package::Load(std::shared_ptr<Stream>, LoadFlags)
    {
        return false;
    }

    std::shared_ptr<Asset> Package::Copy()
    {
        return nullptr;
    }

    // Works in two passes: the first gathers the usable archive entries by cleaned name, the
    // second splits each name into parts and builds the folder tree and the index from them.
    void Package::BuildIndex()
    {
        Lock guard(lock);
        entries.clear();
        index.clear();
        const int64_t count = archive ? archive->Count() : 0;
        for (int64_t i = 0; i < count; ++i)
        {
            Core::ZipArchive::Entry entry;
            // Entries of size 0 and names ending in "/" are passed over, so a folder enters the
            // tree only as the parent of a file that has content.
            if (!archive->GetEntry(i, entry) || entry.size == 0 || entry.name.empty() || entry.name.back() == '/')
                continue;
            const WString name = WString::FromUtf8Lossy(entry.name).Replace(u"\\", u"/");
            if (!StaysInside(name))
                continue;
            // Keyed by the name with "/" separators, while the record keeps the stored spelling
            // for asking the archive. If two entries have the same cleaned name, the later one
            // replaces the earlier.
            entries[name] = PackageFile{1, name, entry.size, String(entry.name), i, {}};
        }
        root = std::make_shared<PackageFile>();
        // The empty key lets LoadDir("") find the top level. The root keeps type 0, so
        // FileType("") gives the same answer as for an absent path.
        index[WString()] = root;
        for (const auto& [name, record] : entries)
        {
            const std::vector<WString> parts = name.Split(u"/");
            PackageFile* folder = root.get();
            WString walked;
            // For "tex/a.png" the first step creates the folder "tex" of type 2, and the second
            // creates "tex/a.png" below it, which becomes type 1 because it is the last part. A
            // following "tex/b.png" finds "tex" already there and adds only its own node.
            for (std::size_t i = 0; i < parts.size(); ++i)
            {
                walked = i == 0 ? parts[i] : walked + u"/" + parts[i];
                auto& member = folder->children[parts[i]];
                if (!member)
                {
                    member = std::make_shared<PackageFile>();
                    member->type = 2;
                    member->path = walked;
                    member->utf8path = walked.ToUtf8String();
                    // Index keys are lower-cased but the tree keeps the stored case. Names that
                    // differ only in case therefore have separate nodes but share one key, held by
                    // the node created last.
                    index[walked.Lower()] = member;
                    if (i + 1 == parts.size())
                    {
                        member->type = 1;
                        member->size = record.size;
                        member->utf8path = record.utf8path;
                        member->entryindex = record.entryindex;
                    }
                }
                folder = member.get();
            }
        }
        dirty = false;
    }

    void Package::BuildIndexIfDirty()
    {
        if (dirty && archive)
            BuildIndex();
    }

    // The pointer belongs to the current tree and dies with the next rebuild or Close, so callers
    // use it only while they hold the lock.
    const Package::PackageFile* Package::Lookup(const WString& path)
    {
        BuildIndexIfDirty();
        const auto found = index.find(path.Lower());
        return found == index.end() ? nullptr : found->second.get();
    }

    int64_t Package::FindEntry(const WString& path)
    {
        if (!archive || !StaysInside(path))
            return -1;
        // The exact name goes first, so that entries differing only in case can each be reached.
        const int64_t exact = archive->Find(path.ToUtf8String());
        if (exact >= 0)
            return exact;
        const auto found = index.find(path.Lower());
        if (found == index.end() || found->second->type != 1)
            return -1;
        // Asks by the stored name, because the index key may differ from it in more than case: an
        // entry stored as "tex\A.png" is indexed as "tex/a.png", and the archive is searched with
        // the original spelling.
        return archive->Find(found->second->utf8path);
    }

    int Package::FileType(const WString& asked)
    {
        Lock guard(lock);
        if (closed)
            return 0;
        const WString member = MemberPath(asked);
        if (archive)
        {
            const PackageFile* file = Lookup(member);
            return file ? file->type : 0;
        }
        if (plugin && handle)
            return plugin->FileType(handle, member);
        return 0;
    }

    uint64_t Package::FileSize(const WString& asked)
    {
        Lock guard(lock);
        if (closed)
            return 0;
        const WString member = MemberPath(asked);
        if (archive)
        {
            const PackageFile* file = Lookup(member);
            return file ? file->size : 0;
        }
        // A negative plug-in answer becomes 0; cast directly to unsigned, -1 would read as an
        // enormous size.
        if (plugin && handle)
            return static_cast<uint64_t>(std::max(plugin->FileSize(handle, member), 0));
        return 0;
    }

    uint64_t Package::FileTime(const WString& asked)
    {
        Lock guard(lock);
        if (closed)
            return 0;
        const WString member = MemberPath(asked);
        if (archive)
        {
            Core::ZipArchive::Entry entry;
            return archive->GetEntry(FindEntry(member), entry) ? entry.time : 0;
        }
        if (plugin && handle)
        {
            const int type = plugin->FileType(handle, member);
            // For a plug-in package the time given is that of the archive file itself on disk, so
            // every member reported as type 1 or 3 has the same time.
            return type == 1 || type == 3 ? Vornek::FileTime(path, false) : 0;
        }
        return 0;
    }

    std::vector<WString> Package::LoadDir(const WString& asked)
    {
        Lock guard(lock);
        if (closed)
            return {};
        const WString member = MemberPath(asked);
        if (archive)
        {
            std::vector<WString> names;
            // Testing for "not a file" lets in both folders (2) and the root (0). The names are
            // those of direct children, in their stored case, without the folder's path.
            if (const PackageFile* folder = Lookup(member); folder && folder->type != 1)
                for (const auto& [part, child] : folder->children)
                    names.push_back(part);
            return names;
        }
        if (plugin && handle)
            return plugin->LoadDir(handle, member);
        return {};
    }

    std::shared_ptr<Stream> Package::ReadFile(const WString& asked)
    {
        Lock guard(lock);
        if (closed)
            return nullptr;
        const WString member = MemberPath(asked);
        if (archive)
        {
            // Data added since the last save is read back as it was given, under the path as asked.
            if (!pendingfiles.empty())
            {
                const auto pending = pendingfiles.find(member.Lower());
                if (pending != pendingfiles.end())
                    return CreateBufferStream(pending->second, asked);
            }
            return ReadZipFile(member);
        }
        if (plugin && handle)
            return ReadPluginFile(member);
        return nullptr;
    }

    std::shared_ptr<Stream> Package::ReadZipFile(const WString& member)
    {
        // Comes before FindEntry, whose case-blind fallback reads the index without refreshing it.
        BuildIndexIfDirty();
        std::shared_ptr<MemberBytes> bytes;
        uint64_t size = 0;
        // The archive reports the member's size through the callback and is given the memory to
        // fill. If the allocation failed, it is handed null.
        const bool read = archive->Read(FindEntry(member), password.empty() ? std::string() : password.ToUtf8String(),
            [&](uint64_t found) {
                size = found;
                bytes = std::make_shared<MemberBytes>(size);
                return static_cast<void*>(bytes->bytes.get());
            });
        if (!read)
            return nullptr;
        // The folder is worked out once and kept with the path it came from, so reading many
        // members does not split the same path each time.
        if (folder.first != path)
            folder = {path, ExtractDir(path)};
        // The stream is named as if the member lay unpacked beside the archive: "tex/a.png" in
        // "C:/game/data.zip" becomes "C:/game/tex/a.png". The owner of the bytes is passed along
        // because the buffer is built over memory it does not allocate itself.
        auto stream = CreateBufferStream(CreateStaticBuffer(bytes->bytes.get(), size, bytes),
            Core::JoinPath(folder.second, member));
        // SharedFromThis needs the package to be held by a shared_ptr, so members cannot be read
        // from a Package on the stack.
        stream->package = std::static_pointer_cast<Package>(SharedFromThis());
        stream->packagepath = path;
        return stream;
    }

    std::shared_ptr<Stream> Package::ReadPluginFile(const WString& member)
    {
        if (!plugin->exports.ReadStream || !plugin->exports.FileSize)
            return nullptr;
        Plugin::Call call(*plugin, false);
        auto* opened = reinterpret_cast<void*>(handle);
        const int size = plugin->exports.FileSize(opened, member.c_str());
        // Only a negative size counts as failure; a member of size 0 goes on and yields an empty
        // stream.
        if (size < 0)
            return nullptr;
        const auto bytes = std::make_shared<MemberBytes>(static_cast<uint64_t>(size));
        if (!bytes->bytes || plugin->exports.ReadStream(opened, member.c_str(), bytes->bytes.get(), uint64_t(size)) == 0)
            return nullptr;
        auto stream = CreateBufferStream(CreateStaticBuffer(bytes->bytes.get(), uint64_t(size), bytes), member);
        stream->package = std::static_pointer_cast<Package>(SharedFromThis());
        stream->packagepath = path;
        return stream;
    }

    bool Package::ExtractFile(const WString& member, const WString& destination)
    {
        // The source is opened before the target, so asking for a missing member leaves an
        // existing destination file untouched.
        const auto source = ReadFile(member);
        if (!source)
            return false;
        const auto target = Vornek::WriteFile(destination);
        if (!target)
        {
            Print(u"Failed to write file \"" + destination + u"\"");
            return false;
        }
        std::vector<char> block(CopyBlock);
        while (!source->Eof())
        {
            // Each request is capped at what is left in the source. A member of 150,000 bytes is
            // copied as 65,536, 65,536 and 18,928.
            const uint64_t got = source->Read(block.data(), std::min<uint64_t>(block.size(),
                source->GetSize() - source->GetPosition()));
            // Without this stop, a source that delivers nothing before its end would keep the loop
            // running for ever.
            if (got == 0)
                break;
            target->Write(block.data(), got);
        }
        source->Close();
        target->Close();
        return true;
    }

    bool Package::AddFile(const WString& asked, std::shared_ptr<Buffer> data, bool flush)
    {
        Lock guard(lock);
        if (plugin)
        {
            if (!plugin->exports.WriteStream)
                Print("Error: This plugin does not support writing files to packages");
            return false;
        }
        const WString member = MemberPath(asked);
        if (closed || !data || !archive || !StaysInside(member))
            return false;
        // Takes out an existing member of that name in any letter case, together with its pending
        // data, so the new one replaces it. The result is ignored because a new member has nothing
        // to delete.
        DeleteFile(member, false);
        // The archive reads the bytes when it is saved, which may fail and be tried again later: it is given a
        // copy of its own, never the caller's buffer.
        std::shared_ptr<Buffer> copy = CreateBuffer(data->GetSize());
        if (data->GetSize() > 0)
            data->CopyTo(0, copy, 0, data->GetSize());
        if (archive->Add(member.ToUtf8String(), copy, copy->Data(), copy->GetSize(), password.ToUtf8String()) < 0)
            return false;
        modified = true;
        dirty = true;
        // Kept apart from the readable map because the archive needs the bytes until it saves:
        // replacing or deleting a pending member drops it from the map, but its buffer stays here.
        pendingbuffers.push_back(copy);
        pendingfiles[member.Lower()] = copy;
        return flush ? Flush() : true;
    }

    bool Package::DeleteFile(const WString& asked, bool flush)
    {
        Lock guard(lock);
        if (closed || !zip || !archive)
            return false;
        const WString member = MemberPath(asked);
        // Done first, since ReadFile prefers pending data and would otherwise go on serving a
        // deleted member.
        pendingfiles.erase(member.Lower());
        BuildIndexIfDirty();
        const int64_t entryIndex = FindEntry(member);
        if (entryIndex < 0)
            return false;
        modified = true;
        // The index still lists the removed entry, so it must be rebuilt before the next lookup.
        dirty = true;
        archive->Remove(entryIndex);
        return flush ? Flush() : true;
    }

    // Only the members added since the last save are encrypted under the current password (when they were
    // added); members already in the archive keep their own encryption, whatever password they were written with.
    bool Package::Flush()
    {
        Lock guard(lock);
        if (closed)
            return false;
        // With no changes or no archive there is nothing to write, and that counts as success.
        return !modified || !archive || SavePending();
    }

    // A failed save changes nothing: the changes stay pending, readable and written by the next Flush or Close.
    bool Package::SavePending()
    {
        // Set before the save is tried, so the index is rebuilt whether or not it succeeds.
        dirty = true;
        if (!archive->Save())
        {
            Print(u"Error: Failed to save package \"" + Core::ShownPath(path) + u"\"");
            return false;
        }
        // Reached only after a successful save. Until then the archive may still have to read the
        // pending buffers, so they must not be released earlier.
        modified = false;
        pendingbuffers.clear();
        pendingfiles.clear();
        return true;
    }

    bool Package::Close()
    {
        Lock guard(lock);
        if (closed)
            return false;
        // Returns before anything is released, so a failed save can be tried again with another
        // Close. A second Close after a successful one answers false at the check above.
        if (modified && zip && archive && !SavePending())
            return false;
        archive.reset();
        closed = true;
        root.reset();
        index.clear();
        pendingbuffers.clear();
        pendingfiles.clear();
        return true;
    }

    void Package::SetPassword(const WString& text)
    {
        Lock guard(lock);
        // Used by later reads and given to members as they are added.
        password = text;
    }

    std::vector<WString> Package::FindFiles(const WString& pattern)
    {
        Lock guard(lock);
        std::vector<WString> found;
        if (closed || !plugin || !handle)
            return found;
        // The plug-in is asked for its list once and the result is reused until Reset clears it;
        // an empty list is asked for again on each call.
        if (pluginfiles.empty() && plugin->exports.ListFiles && plugin->exports.GetLoadedFile)
        {
            Plugin::Call call(*plugin, false);
            auto* opened = reinterpret_cast<void*>(handle);
            const int count = plugin->exports.ListFiles(opened);
            for (int i = 0; i < count; ++i)
            {
                const WString name(plugin->exports.GetLoadedFile(opened, i));
                // Grouped by lower-cased file name without folder, so "tex/A.png" and "ui/a.png"
                // both land under "a.png", and the pattern "*.PNG" returns both with their full
                // names.
                pluginfiles[StripDir(name).Lower()].push_back(name);
            }
        }
        const WString wanted = pattern.Lower();
        for (const auto& [key, names] : pluginfiles)
            if (wanted.Match(key))
                found.insert(found.end(), names.begin(), names.end());
        return found;
    }

    std::shared_ptr<Package> LoadPackage(const WString& asked, LoadFlags flags)
    {
        // Reload prints the package's lines; a loaded package joins the file functions' sources.
        return Core::LoadAssetOfKind<Package>(
            asked, flags,
            {.alwayscached = true,
             .loaded = [](const std::shared_ptr<Asset>& package) {
                 // The static cast holds because the load is asked for assets of kind Package.
                 Core::RegisterPackage(std::static_pointer_cast<Package>(package));
             }});
    }

    std::shared_ptr<Package> CreatePackage(const WString& asked)
    {
        const WString full = RealPath(asked);
        // Checked before the deletion below, so a path with another extension never costs an
        // existing file. Case does not matter: "a.ZIP" passes.
        if (full.empty() || ExtractExt(asked).Lower() != u"zip")
            return nullptr;
        // A file that cannot be removed ends the call, so a new package is not opened over old
        // contents.
        if (Vornek::FileType(full, false) == 1 && !Vornek::DeleteFile(full))
            return nullptr;
        auto package = std::make_shared<Package>();
        package->path = full;
        package->archive = Core::ZipArchive::Open(Core::NativePath(full), true);
        if (!package->archive)
        {
            package->path.clear();
            return nullptr;
        }
        return package;
    }
}
