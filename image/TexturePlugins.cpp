// The plug-in route of Texture::Load: the engine's plug-ins are offered the stream's bytes in turn, and the first
// whose "LoadTexture" answers a GTF2 record fills the texture.

#include "assets/GameEngine.h"
#include "assets/Plugin.h"
#include "assets/PluginSDK/GMFTexture.h"
#include "core/Print.h"
#include "image/MipmapGeneration.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "image/TextureSideFile.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "image/TextureMipmaps.h"

#include <algorithm>
#include <cstring>

namespace Vornek
{
    namespace
    {
        // The GPU format a plug-in's file format is stored in: three-channel formats gain alpha.
        TextureFormat GpuFormatOf(TextureFormat fileformat)
        {
            // The switch works on the int value because several of these formats, such as 84 and
            // 106, have no enumerator. The result only names the storage format;
            // UploadPluginLevels converts the pixels when it differs from the file's format.
            switch (int(fileformat))
            {
            case 23: case 30:
                return TEXTURE_RGBA;
            case 84:
                return TextureFormat(91);
            case 90:
                return TEXTURE_RGBA16;
            case 106:
                return TextureFormat(109);
            default:
                return fileformat;
            }
        }

        // The bytes the plug-ins read: a buffer stream's own buffer when it stands at its start, else a copy of the
        // rest of the stream (which is put back where it was).
        std::shared_ptr<Buffer> PluginInput(Stream& stream, uint64_t start)
        {
            // The buffer can be shared only for start 0, since plug-ins are given its first byte
            // and full size and could not be told of an offset.
            if (auto* buffered = dynamic_cast<BufferStream*>(&stream); buffered && buffered->data && start == 0)
                return buffered->data;
            auto bytes = CreateBuffer(stream.GetSize() - start);
            const uint64_t read = stream.Read(bytes->Data(), bytes->GetSize());
            // The position is restored before the result is judged, so a short read, which gives
            // null, also leaves the stream at `start`.
            stream.Seek(start);
            return read == bytes->GetSize() ? bytes : nullptr;
        }

        bool ReadHeader(Stream& answer, PluginSDK::GMFTextureHeader& header)
        {
            // The length is tested first, so the magic and version are looked at only in a
            // completely read header.
            return answer.Read(&header, sizeof(header)) == sizeof(header) && header.HasMagic() &&
                   header.version == PluginSDK::GTF2Version;
        }

        bool HeaderIsUsable(const PluginSDK::GMFTextureHeader& header)
        {
            // Zero sides, faces or levels are refused here, before Initialize is reached. An
            // unknown format is refused too, because GetTextureDataSize would raise an error for
            // it later.
            return header.width > 0 && header.height > 0 && header.faces > 0 && header.mipmaps > 0 &&
                   header.mipmaps <= 32 && GetFormatBytes(TextureFormat(header.format)) != 0;
        }
    }

    // Returns false both when no plug-in recognises the data and when a recognised answer turns
    // out to be unusable. The texture is touched only after an answer has passed ReadHeader.
    bool Texture::LoadFromPlugins(const std::shared_ptr<Stream>& stream, uint64_t start, LoadFlags flags)
    {
        if (stream->GetSize() <= start)
            return false;
        std::shared_ptr<Buffer> input;
        for (const auto& plugin : Core::GetGameEngine()->GetPlugins())
        {
            if (!plugin->exports.LoadTexture)
                continue;
            // The input is built for the first plug-in that has a loader and reused for the later
            // ones. If it cannot be read, no plug-in could do better, so the search ends.
            if (!input && !(input = PluginInput(*stream, start)))
                return false;
            // `call` lives until the end of this iteration. LoadPluginAnswer therefore has to
            // finish inside the loop body, as the answer and the level data it points to are read
            // from the plug-in's memory.
            Plugin::Call call(*plugin);
            uint64_t size = 0;
            void* out = plugin->exports.LoadTexture(call.Context(), input->Data(), input->GetSize(), path.c_str(), &size);
            if (!out || size == 0)
                continue;
            // The answer lies in the plug-in's memory until the call lets go of the context.
            auto answer = CreateBufferStream(CreateStaticBuffer(out, size), stream->path);
            PluginSDK::GMFTextureHeader header;
            // An answer without a valid header passes the turn to the next plug-in. Once the
            // header matches, the result is final, even if it is false.
            if (ReadHeader(*answer, header))
            {
                // ReadHeader has moved past the header, and LoadPluginAnswer reads it again from
                // the start.
                answer->Seek(0);
                return LoadPluginAnswer(*answer, stream->path, flags);
            }
        }
        return false;
    }

    // Turns the header into the texture's type, format, flags and level count, lets the side file
    // adjust flags and filter, initializes the texture, then uploads the levels. `answer` must
    // stand at its first byte.
    bool Texture::LoadPluginAnswer(Stream& answer, const WString& streampath, LoadFlags loadflags)
    {
        PluginSDK::GMFTextureHeader header;
        answer.Read(&header, sizeof(header));
        if (!HeaderIsUsable(header))
        {
            Print(u"Error: Texture reader gave an invalid texture header.");
            return false;
        }
        int mipcount = header.mipmaps;
        TextureFlags textureflags = TextureFlags(header.flags);
        const bool wantsmipmaps = (textureflags & (TEXTURE_GENMIPMAPS | TEXTURE_MIPMAPS)) != 0 || mipcount > 1;
        // This does not stop the load: a 300 x 256 image with 9 levels prints the message and goes
        // on with mipcount 1.
        if (wantsmipmaps && (!IsPowerOfTwo(header.width) || !IsPowerOfTwo(header.height)))
        {
            Print(u"Error: Plugin uses mipmaps but image is not power-of-two sized");
            mipcount = 1;
        }
        // The header numbers its types differently from TextureType: 3 means a volume, whose
        // enumerator is 2, and 4 a cube, whose enumerator is 3. Any other number is taken as 2D.
        type = header.type == 3 ? TEXTURE_3D : header.type == 4 ? TEXTURE_CUBE : TEXTURE_2D;
        const auto fileformat = TextureFormat(header.format);
        TextureFilter texturefilter = TextureFilter(header.filter);
        // Has to come after the header values, which it may override, and before Initialize, which
        // receives the result.
        ApplyTextureSideFile(streampath, textureflags, texturefilter);
        Initialize(header.width, header.height, GpuFormatOf(fileformat), textureflags, 0, header.faces, texturefilter,
                   mipcount);
        if ((loadflags & LOAD_MIPCHAIN) != 0)
            mipchain.resize(size_t(mipcount) * size_t(header.faces));
        // Passes the header's own level count, not the possibly reduced mipcount, because it
        // describes what the answer lists.
        return UploadPluginLevels(answer, fileformat, header.mipmaps, loadflags);
    }

    // The entries follow the header level by level, with all faces of one level before the next
    // level. Each is checked, copied, converted if needed and uploaded. A failure returns false at
    // once and leaves the levels already uploaded in place.
    bool Texture::UploadPluginLevels(Stream& answer, TextureFormat fileformat, int givenlevels, LoadFlags loadflags)
    {
        const int levels = CountMipmaps();
        const int levelfaces = faces;
        int width = size.x;
        int height = size.y;
        for (int level = 0; level < levels && level < givenlevels; ++level)
        {
            for (int face = 0; face < levelfaces; ++face)
            {
                PluginSDK::GMFMipmap entry;
                // The entry holds no pixels, only their size and their address in the plug-in's
                // memory, so a zero address counts as a missing level.
                if (answer.Read(&entry, sizeof(entry)) != sizeof(entry) || entry.data == 0)
                {
                    Print(u"Error: Texture reader gave fewer mipmaps than its header lists.");
                    return false;
                }
                const uint64_t expected = GetTextureDataSize(width, height, 1, fileformat);
                // The size must match the file's format exactly: a 64 x 64 image in format 23
                // needs 64 * 64 * 3 = 12288 bytes. The separate sign test catches a negative size
                // that the unsigned cast would turn into a large positive one.
                if (uint64_t(uint32_t(entry.size)) != expected || entry.size < 0)
                {
                    Print(u"Error: Texture reader expected mipmap to be a size of " + WString(expected) +
                          u" but was given a size of " + WString(entry.size));
                    return false;
                }
                // The pixels are copied because the plug-in's memory is not ours to keep once the
                // call ends, while the pixmap may stay in the mipchain.
                auto bytes = CreateBuffer(expected);
                std::memcpy(bytes->Data(), reinterpret_cast<const void*>(uintptr_t(entry.data)), expected);
                std::shared_ptr<Pixmap> pixmap = CreatePixmap(width, height, fileformat, bytes);
                if (fileformat != format)
                {
                    pixmap = pixmap ? pixmap->Convert(format) : nullptr;
                    if (!pixmap)
                    {
                        Print(u"Error: Texture reader's format " + WString(int(fileformat)) +
                              u" cannot be converted to " + WString(int(format)));
                        return false;
                    }
                }
                // The chain is ordered by face, then level, unlike the entries: with 3 levels,
                // face 2 at level 1 goes to index 7.
                if ((loadflags & LOAD_MIPCHAIN) != 0 && pixmap)
                    mipchain[size_t(face * levels + level)] = pixmap;
                SetPixels(pixmap ? pixmap->pixels : bytes, level, face);
                // Missing levels are built from the smallest one given, once per face. With 9
                // levels and 3 given, level 2 is the last, and the 6 images built from it go to
                // levels 3 to 8.
                const bool lastgiven = level + 1 == std::min(levels, givenlevels);
                if ((loadflags & LOAD_BUILD_MIPMAPS) != 0 && lastgiven && pixmap)
                {
                    std::vector<std::shared_ptr<Pixmap>> below;
                    AppendMipmaps(pixmap, format, CountMipmaps() - level - 1, below);
                    for (std::size_t built = 0; built < below.size(); ++built)
                        SetPixels(below[built], level + 1 + int(built), face);
                }
            }
            // Sizes follow the same rule as MipmapExtent: 5 becomes 2, then 1, and stays at 1.
            width = std::max(width / 2, 1);
            height = std::max(height / 2, 1);
        }
        return true;
    }
}
