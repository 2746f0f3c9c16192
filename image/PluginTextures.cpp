// The texture side of the plug-in data exchange: texture records read from plug-ins, saving and converting pixmaps.

#include "assets/Plugin.h"

#include "assets/PluginSDK/GMFTexture.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "image/Pixmap.h"
#include "image/TextureFormat.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "core/JsonText.h"

#include <cstring>

namespace Vornek
{
    namespace
    {
        // The plug-in is told when a two-channel format is what it was asked to save.
        constexpr int TwoChannelFlag = 0x400;

        // SaveTexture asks this about the first level's format as it was before any conversion.
        bool IsTwoChannel(int format)
        {
            return format == 16 || format == 17 || format == 141 || format == 142;
        }

        // Reads exactly `size` bytes, or nothing when fewer are left (a file stream would raise).
        bool ReadRecordPart(Stream& stream, void* destination, uint64_t size)
        {
            // The position is compared with the total first because the subtraction is unsigned
            // and would wrap. With 100 bytes in all, position 90 and a 16-byte request, only 10
            // are left and nothing is read.
            const uint64_t position = stream.GetPosition();
            const uint64_t total = stream.GetSize();
            if (position > total || total - position < size)
                return false;
            return stream.Read(destination, size) == size;
        }

        // Decides whether ReadTexture takes the entry for level i and face j. A positive
        // minimumSize replaces the choice by level and face.
        bool Wanted(int level, int face, int minimumSize, int i, int j, int lastLevel, int w, int h)
        {
            // Takes the first level whose next halving would fall below the minimum, from face 0
            // only. For a 1024 x 1024 texture and a minimum of 200, 1024 and 512 halve to 512 and
            // 256 and are passed over; 256 would become 128, so it is taken.
            if (minimumSize > 0)
                return j == 0 && (w / 2 < minimumSize || h / 2 < minimumSize || i == lastLevel);
            // A level past the end of the chain falls back to the last one. A face that does not
            // exist matches nothing, and ReadTexture returns null.
            return j == face && (i == level || i == lastLevel);
        }

        // What the description's "saveTextureExtensions" entry for the extension says: whether only the first
        // level is wanted, and the formats it takes (empty: any).
        struct SaveRule
        {
            bool firstLevelOnly = false;
            std::vector<int> formats;
        };

        SaveRule SaveRuleFor(const nlohmann::json& info, const std::string& extension)
        {
            SaveRule rule;
            const auto list = info.find("saveTextureExtensions");
            // Without a usable list the default rule stands: keep every level and accept any
            // format.
            if (list == info.end() || !list->is_array())
                return rule;
            for (const auto& element : *list)
            {
                if (!element.is_object() || !element.contains("extension") || !element["extension"].is_string())
                    continue;
                // One entry may name several extensions separated by commas. The pieces are
                // compared as written with the extension SaveTexture has lower-cased, so a piece
                // in capitals does not match.
                for (const WString& piece : WString(element["extension"].get<std::string>()).Split(u","))
                {
                    if (piece.ToUtf8String() != extension)
                        continue;
                    const auto mipmaps = element.find("mipmaps");
                    // Only an explicit false limits the save to one level; a missing or
                    // non-boolean value changes nothing.
                    if (mipmaps != element.end() && mipmaps->is_boolean() && !mipmaps->get<bool>())
                        rule.firstLevelOnly = true;
                    const auto formats = element.find("formats");
                    // Formats from several matching entries accumulate. Their order matters, as
                    // FollowRule converts to the first one.
                    if (formats != element.end() && formats->is_array())
                        for (const auto& format : *formats)
                            if (const auto code = Core::JsonWholeNumber(format, INT32_MIN, INT32_MAX))
                                rule.formats.push_back(int(*code));
                }
            }
            return rule;
        }

        bool FollowRule(const SaveRule& rule, int format, std::vector<std::shared_ptr<Pixmap>>& chain)
        {
            // On an empty chain this adds one null level, which the loop below and SaveTexture
            // both skip.
            if (rule.firstLevelOnly)
                chain.resize(1);
            if (rule.formats.empty() || std::find(rule.formats.begin(), rule.formats.end(), format) != rule.formats.end())
                return true;
            for (auto& level : chain)
            {
                if (!level)
                    continue;
                // Only the pointer in the chain is replaced, and SaveTexture holds that vector by
                // value, so the caller's own list is unchanged. One failed conversion abandons the
                // whole save.
                level = level->Convert(static_cast<TextureFormat>(rule.formats.front()));
                if (!level)
                    return false;
            }
            return true;
        }
    }

    // Reads a header followed by one entry per level and face, with the faces of a level next to
    // each other. An entry holds the address and size of its pixels, not the pixels themselves, so
    // the memory it points to must still be alive here.
    std::shared_ptr<Pixmap> Plugin::ReadTexture(std::shared_ptr<Stream> stream, int level, int face, int, int minimumSize)
    {
        PluginSDK::GMFTextureHeader header;
        if (!stream || !ReadRecordPart(*stream, &header, sizeof header) || !header.HasMagic() ||
            header.version != PluginSDK::GTF2Version)
        {
            return nullptr;
        }
        const auto format = static_cast<TextureFormat>(header.format);
        // A format without a byte size gives nothing to check the entries against.
        if (GetFormatBytes(format) == 0)
            return nullptr;
        // A record without faces holds no image however many levels it names, and counting through two thousand
        // million empty levels would take minutes.
        if (header.faces < 1)
            return nullptr;
        int w = header.width;
        int h = header.height;
        for (int i = 0; i < header.mipmaps; ++i)
        {
            for (int j = 0; j < header.faces; ++j)
            {
                PluginSDK::GMFMipmap entry;
                if (!ReadRecordPart(*stream, &entry, sizeof entry))
                    return nullptr;
                // w and h are the sides of the current level, so each entry is held to the size
                // its own level must have. An empty level must have size 0.
                const uint64_t expected = w > 0 && h > 0 ? GetTextureDataSize(uint64_t(w), uint64_t(h), 1, format) : 0;
                // The sign is tested before the cast, which would turn a negative size into a huge
                // one.
                if (entry.size < 0 || uint64_t(entry.size) != expected)
                {
                    Print(u"Error: Texture reader expected mipmap to be a size of " + WString(expected) +
                        u" but was given a size of " + WString(entry.size));
                    return nullptr;
                }
                if (!Wanted(level, face, minimumSize, i, j, header.mipmaps - 1, w, h))
                    continue;
                if (expected > 0 && entry.data == 0)
                    return nullptr;
                // The pixels are copied into a buffer of their own so that the pixmap outlives the
                // plug-in's memory.
                auto bytes = CreateBuffer(expected);
                if (expected > 0)
                    bytes->Poke(0, reinterpret_cast<const void*>(entry.data), expected);
                auto image = CreatePixmap(w, h, format, bytes);
                // If no pixmap can be made from this level the search goes on, and a later one
                // that Wanted accepts, such as the last, may still be returned.
                if (!image)
                    continue;
                // These values describe the whole record, not the level taken, so a caller that
                // gets a small level still learns the full size.
                image->loaderinfo.size = iVec3(header.width, header.height, header.depth);
                image->loaderinfo.values[0] = header.type;
                image->loaderinfo.values[1] = header.filter;
                image->loaderinfo.values[2] = header.mipmaps;
                return image;
            }
            // Each side stops at 1 on its own: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
        return nullptr;
    }

    std::shared_ptr<Pixmap> Plugin::LoadTexture(std::shared_ptr<Buffer> data, const std::u16string& file, int level,
        int face, int unused, int minimumSize)
    {
        if (!exports.LoadTexture || !data)
            return nullptr;
        // `call` owns the plug-in's context and must last until ReadTexture has returned, which it
        // does as a local of this function.
        Call call(*this);
        uint64_t size = 0;
        void* out = exports.LoadTexture(call.Context(), data->Data(), data->GetSize(), file.c_str(), &size);
        if (!out || size == 0)
            return nullptr;
        // The record and the levels it points to stay the plug-in's until the context is freed; ReadTexture copies
        // the level it takes.
        return ReadTexture(CreateBufferStream(CreateStaticBuffer(out, size)), level, face, unused, minimumSize);
    }

    bool Plugin::SaveTexture(std::shared_ptr<Stream> stream, int type, int, int, int format,
        std::vector<std::shared_ptr<Pixmap>> chain, int layers, int flags)
    {
        if (!exports.SaveTexture || !stream)
            return false;
        // Noted before FollowRule may convert the chain, because the two-channel flag depends on
        // the original format.
        const int firstFormat = !chain.empty() && chain.front() ? chain.front()->format : format;
        const std::string extension = ExtractExt(stream->path).Lower().ToUtf8String();
        if (!FollowRule(SaveRuleFor(info, extension), format, chain))
            return false;

        std::vector<const void*> levels;
        std::vector<int> sizes;
        // The plug-in receives raw pointers into the pixmaps, which `chain` keeps alive until the
        // call is over.
        for (const auto& level : chain)
        {
            if (!level || !level->pixels)
                continue;
            if (const char* bytes = level->pixels->Data())
                levels.push_back(bytes);
            sizes.push_back(static_cast<int>(level->pixels->GetSize()));
        }
        const Pixmap* first = !chain.empty() && chain.front() ? chain.front().get() : nullptr;
        if (IsTwoChannel(firstFormat))
            flags |= TwoChannelFlag;

        Call call(*this);
        uint64_t size = 0;
        const std::u16string wideExtension = WString(extension);
        // Size and format come from the first level after any conversion. Without a first level
        // the size is 0 x 0 and the caller's format is passed on.
        void* out = exports.SaveTexture(call.Context(), wideExtension.c_str(), type, first ? first->size.x : 0,
            first ? first->size.y : 0, first ? int(first->format) : format, levels.data(), sizes.data(),
            static_cast<int>(levels.size()), layers, &size, flags);
        if (!out)
            return false;
        stream->Write(out, size);
        return true;
    }

    std::shared_ptr<Pixmap> Plugin::ConvertPixmap(std::shared_ptr<Pixmap> source, int format,
        std::shared_ptr<Pixmap> destination)
    {
        if (!exports.ConvertPixmap || !source || !source->pixels)
            return nullptr;
        Call call(*this, false);
        const void* bytes = source->pixels->Data();
        const uint64_t count = source->pixels->GetSize();
        // The first call has no output buffer and only asks whether the conversion is supported,
        // so no pixmap is created for one that is not. The second call below does the work.
        if (exports.ConvertPixmap(source->size.x, source->size.y, source->format, bytes, count, format, nullptr, 0) != 1)
            return nullptr;
        if (!destination)
            destination = CreatePixmap(source->size.x, source->size.y, static_cast<TextureFormat>(format));
        // A destination given by the caller is used as it is. Its buffer size goes to the plug-in,
        // but its dimensions are not compared with the source's here.
        if (!destination || !destination->pixels)
            return nullptr;
        const int done = exports.ConvertPixmap(source->size.x, source->size.y, source->format, bytes, count, format,
            destination->pixels->Data(), destination->pixels->GetSize());
        return done == 1 ? destination : nullptr;
    }

    bool Plugin::ConvertPixmap(std::shared_ptr<Pixmap> source, std::shared_ptr<Pixmap> destination)
    {
        // The target format is the destination's own, so the caller picks the conversion by how it
        // created that pixmap.
        return destination && ConvertPixmap(source, destination->format, destination) != nullptr;
    }
}
