#pragma once

// In-memory stand-ins for what the file functions ask besides the disk: a stream over bytes, a package with a few
// members, and a file-system layer that serves named files and counts what it is asked.

#include "core/FileQueries.h"
#include "core/IOSystem.h"
#include "core/PackageSource.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    class MemoryStream : public Stream
    {
    public:
        // A claimed size above the bytes' makes reads past the bytes fail, as a file cut short while read does.
        explicit MemoryStream(std::string bytes, uint64_t claimedSize = 0)
            : bytes(std::move(bytes)), claimedSize(claimedSize)
        {
            canread = true;
        }

        uint64_t GetPosition() override { return at; }
        uint64_t GetSize() override { return std::max<uint64_t>(claimedSize, bytes.size()); }
        void Seek(uint64_t position) override { at = std::min<uint64_t>(position, bytes.size()); }
        using Stream::Read;
        uint64_t Read(void* data, uint64_t size) override
        {
            if (size > bytes.size() - at)
                RuntimeError(u"End of file reached");
            std::memcpy(data, bytes.data() + at, size);
            at += size;
            reads.push_back(size);
            return size;
        }

        std::vector<uint64_t> reads; // the size of every Read call

    private:
        std::string bytes;
        uint64_t claimedSize;
        uint64_t at = 0;
    };

    // Members are lower-case names relative to the package file's folder.
    class FakePackage : public Core::PackageSource
    {
    public:
        FakePackage(const WString& file, std::map<WString, std::string> members) : path(file), members(std::move(members))
        {
        }

        WString GetSourcePath() override { return path; }

        int FileType(const WString& name) override
        {
            asked.push_back(name);
            if (members.count(name))
                return 1;
            for (const auto& [member, bytes] : members)
                if (name.empty() || member.StartsWith(name + u"/"))
                    return 2;
            return 0;
        }
        uint64_t FileSize(const WString& name) override
        {
            const auto found = members.find(name);
            return found == members.end() ? 0 : found->second.size();
        }
        std::vector<WString> LoadDir(const WString& name) override
        {
            const WString prefix = name.empty() ? WString() : name + u"/";
            std::set<WString> names;
            for (const auto& [member, bytes] : members)
                if (member.StartsWith(prefix))
                    names.insert(WString(member.substr(prefix.size())).Split(u"/").front());
            return {names.begin(), names.end()};
        }
        std::shared_ptr<Stream> ReadFile(const WString& name) override
        {
            asked.push_back(name);
            const auto found = members.find(name);
            if (found == members.end())
                return nullptr;
            auto stream = std::make_shared<MemoryStream>(found->second);
            stream->canread = false; // the file functions mark it readable
            return stream;
        }

        WString path;
        std::map<WString, std::string> members;
        std::vector<WString> asked;
    };

    // Serves files by the exact path asked; counts the calls of every hook.
    class FakeLayer : public IOSystem
    {
    public:
        int FileType(const WString& path) override
        {
            ++calls;
            if (files.count(path))
                return 1;
            return typeOverrides.count(path) ? typeOverrides[path] : 0;
        }
        uint64_t FileSize(const WString& path) override
        {
            ++calls;
            return files.count(path) ? files[path].size() : 0;
        }
        std::shared_ptr<Stream> ReadFile(const WString& path) override
        {
            ++calls;
            if (onRead)
                onRead(path);
            if (!files.count(path))
                return nullptr;
            auto stream = std::make_shared<MemoryStream>(files[path], claimedSizes.count(path) ? claimedSizes[path] : 0);
            stream->path = u"layer:" + path;
            return stream;
        }
        std::vector<WString> LoadDir(const WString& path) override
        {
            ++calls;
            return listings.count(path) ? listings[path] : std::vector<WString>();
        }

        std::map<WString, std::string> files;
        std::map<WString, int> typeOverrides;
        std::map<WString, uint64_t> claimedSizes;
        std::map<WString, std::vector<WString>> listings;
        std::function<void(const WString&)> onRead;
        int calls = 0;
    };
}
