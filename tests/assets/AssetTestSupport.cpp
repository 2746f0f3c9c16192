/*
 * Records printed lines and decodes what plug-in loaders answer, for use by the asset tests. A
 * listener on the print event appends to one shared recorder, and the PrintedLines methods read or
 * clear it under its mutex. The two asset kinds take the rest of their stream as bytes and keep a
 * few values for the tests to compare.
 */
#include "AssetTestSupport.h"

#include "assets/PluginSDK/MemReader.h"
#include "core/EventId.h"
#include "core/Events.h"
#include "core/Stream.h"

#include <cstring>
#include <mutex>

namespace AssetTests
{
    namespace
    {
        // Derives from Object because the listener receives its extra argument as a pointer to
        // Object.
        struct Recorder : Vornek::Object
        {
            std::mutex mutex;
            std::vector<std::string> lines;
        };

        std::shared_ptr<Recorder> TheRecorder()
        {
            // A static local is initialised once, even with several threads, so the listener is
            // registered a single time and no line is recorded twice.
            static std::shared_ptr<Recorder> recorder = [] {
                auto made = std::make_shared<Recorder>();
                Vornek::ListenEvent(
                    Vornek::EVENT_PRINT, nullptr,
                    [](const Vornek::Event& event, std::shared_ptr<Vornek::Object> extra) {
                        auto& self = static_cast<Recorder&>(*extra);
                        std::lock_guard guard(self.mutex);
                        self.lines.push_back(event.text.ToUtf8String());
                        return true;
                    },
                    made);
                return made;
            }();
            return recorder;
        }

        // Starts at the current position, not at the beginning: at position 10 of 44 it gives 34
        // bytes.
        std::vector<uint8_t> RestOf(Vornek::Stream& stream)
        {
            std::vector<uint8_t> bytes(stream.GetSize() - stream.GetPosition());
            if (!bytes.empty())
                stream.Read(bytes.data(), bytes.size());
            return bytes;
        }
    }

    PrintedLines& PrintedLines::Get()
    {
        static PrintedLines lines;
        // Installs the listener on first use; lines printed before that are not recorded.
        TheRecorder();
        return lines;
    }

    void PrintedLines::Clear()
    {
        auto recorder = TheRecorder();
        std::lock_guard guard(recorder->mutex);
        recorder->lines.clear();
    }

    std::vector<std::string> PrintedLines::Lines()
    {
        auto recorder = TheRecorder();
        std::lock_guard guard(recorder->mutex);
        return recorder->lines;
    }

    bool PrintedLines::Contains(const std::string& line)
    {
        // Lines returns a copy made under the lock, so the loop runs without holding the mutex.
        for (const std::string& seen : Lines())
            if (seen == line)
                return true;
        return false;
    }

    bool PrintedLines::AnyStartsWith(const std::string& start)
    {
        // With position 0, rfind can match only at the very start of the line.
        for (const std::string& seen : Lines())
            if (seen.rfind(start, 0) == 0)
                return true;
        return false;
    }

    bool TestModel::Load(std::shared_ptr<Vornek::Stream> stream, Vornek::LoadFlags)
    {
        const std::vector<uint8_t> bytes = RestOf(*stream);
        PluginSDK::GMFFile file;
        PluginSDK::MemReader reader(bytes.data(), bytes.size());
        if (!file.Load(reader))
            return false;
        meshes = static_cast<int>(file.meshes.size());
        vertices = meshes ? static_cast<int>(file.meshes[0]->vertices.size()) : 0;
        // Gives -1 when the metadata object has no "first" entry.
        firstByte = file.metadata.value("first", -1);
        streamPath = stream->path.ToUtf8String();
        return true;
    }

    bool TestTexture::Load(std::shared_ptr<Vornek::Stream> stream, Vornek::LoadFlags)
    {
        const std::vector<uint8_t> bytes = RestOf(*stream);
        PluginSDK::GMFMipmap first;
        if (bytes.size() < sizeof header + sizeof first)
            return false;
        std::memcpy(&header, bytes.data(), sizeof header);
        std::memcpy(&first, bytes.data() + sizeof header, sizeof first);
        // The record holds the address of the pixels, not the pixels themselves, so they are
        // copied here to stay available after the load.
        const auto* data = reinterpret_cast<const uint8_t*>(first.data);
        pixels.assign(data, data + first.size);
        return header.HasMagic();
    }
}
