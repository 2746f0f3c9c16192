// Reading pixmaps: through the asset cache from a path, or from an open stream; the engine's texture loaders, raw
// height maps and the plug-ins that load textures, in that order.
#include "assets/AssetLoading.h"
#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "assets/Plugin.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "core/Stream.h"
#include "math/ScalarMath.h"

#include <cmath>

namespace Vornek
{
    namespace
    {
        // The side of a square image of `samples` samples, or 0 when they do not make a square.
        int SquareSide(uint64_t samples)
        {
            const auto side = uint64_t(std::sqrt(double(samples)));
            for (uint64_t candidate : {side - 1, side, side + 1})
                if (candidate > 0 && candidate <= uint64_t(INT32_MAX) && candidate * candidate == samples)
                    return int(candidate);
            return 0;
        }

        uint64_t Remaining(Stream& stream)
        {
            const uint64_t size = stream.GetSize();
            const uint64_t position = stream.GetPosition();
            return size > position ? size - position : 0;
        }

        // A square height map of `sampleBytes`-byte samples read from the rest of the stream, or null.
        std::shared_ptr<Pixmap> ReadHeightMap(Stream& stream, int sampleBytes, TextureFormat format)
        {
            const int side = SquareSide(Remaining(stream) / uint64_t(sampleBytes));
            if (side == 0)
                return nullptr;
            auto pixmap = CreatePixmap(side, side, format);
            if (pixmap)
                stream.Read(pixmap->pixels->Data(), pixmap->pixels->GetSize());
            return pixmap;
        }

        bool OffersTextureLoading(const Plugin& plugin)
        {
            return plugin.exports.LoadTexture != nullptr;
        }

        // The rest of the stream in a buffer, for the plug-ins.
        std::shared_ptr<Buffer> RestOf(Stream& stream)
        {
            auto bytes = CreateBuffer(Remaining(stream));
            if (bytes->GetSize() > 0)
                stream.Read(bytes->Data(), bytes->GetSize());
            return bytes;
        }

        // The first pixmap a plug-in makes of the rest of the stream; the stream goes back after each refusal.
        std::shared_ptr<Pixmap> FromPlugins(Stream& stream, const WString& path, int level, int layer)
        {
            const uint64_t start = stream.GetPosition();
            for (const auto& plugin : Core::GetGameEngine()->GetPlugins())
            {
                if (!OffersTextureLoading(*plugin))
                    continue;
                auto image = plugin->LoadTexture(RestOf(stream), path, level, layer, 0, 0);
                stream.Seek(start);
                if (image)
                    return image;
            }
            return nullptr;
        }

        // The first of the engine's texture loaders that reads the stream into `target`; the stream goes back
        // after each refusal.
        bool FromLoaders(const std::shared_ptr<Stream>& stream, const std::shared_ptr<Pixmap>& target, LoadFlags flags)
        {
            const uint64_t start = stream->GetPosition();
            for (const auto& loader : Core::GetGameEngine()->textureloaders)
            {
                if (loader->Load(stream, target, flags))
                    return true;
                stream->Seek(start);
            }
            return false;
        }

        void PrintFailure(const WString& path, LoadFlags flags)
        {
            if ((flags & LOAD_QUIET) == 0)
                Print(u"Error: Failed to load pixmap \"" + Core::ShownPath(path) + u"\"");
        }
    }

    void Pixmap::TakeImage(const Pixmap& source)
    {
        size = source.size;
        format = source.format;
        pixels = source.pixels;
        loaderinfo = source.loaderinfo;
    }

    bool Pixmap::Reload(LoadFlags flags)
    {
        if ((flags & LOAD_QUIET) == 0 && !path.empty())
            Print(u"Loading pixmap \"" + Core::ShownPath(path) + u"\"");
        if (path.empty())
            return false;
        std::shared_ptr<Stream> stream = sourcestream ? sourcestream : ReadFile(path);
        if (!stream)
        {
            PrintFailure(path, flags);
            return false;
        }
        return Load(stream, flags);
    }

    bool Pixmap::ReadHeightMapInto(Stream& stream)
    {
        // A power-of-two square of 16-bit samples.
        const uint64_t bytes = Remaining(stream);
        const int side = bytes % 2 == 0 ? SquareSide(bytes / 2) : 0;
        if (side == 0 || side != Pow2(side))
            return false;
        // A new buffer: the old one may be shared with whoever supplied it.
        auto samples = CreateBuffer(bytes);
        stream.Read(samples->Data(), bytes);
        size = iVec2(side, side);
        format = TextureFormat(70);
        pixels = std::move(samples);
        return true;
    }

    bool Pixmap::LoadThroughPlugins(Stream& stream, LoadFlags flags)
    {
        auto image = FromPlugins(stream, path, miplevel, layer);
        if (!image)
        {
            PrintFailure(path, flags);
            return false;
        }
        TakeImage(*image);
        return true;
    }

    bool Pixmap::Load(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        if (!stream)
            return false;
        const uint64_t start = stream->GetPosition();
        const WString extension = path.empty() ? WString() : ExtractExt(path).Lower();
        Reset();
        const auto self = std::static_pointer_cast<Pixmap>(SharedFromThis());
        bool read = FromLoaders(stream, self, flags);
        if (!read && extension == WString(u"r16"))
        {
            read = ReadHeightMapInto(*stream);
            if (!read)
                stream->Seek(start);
        }
        if (!read && !LoadThroughPlugins(*stream, flags))
            return false;
        // Whatever filled the image, its block layout follows its format, and its bytes must hold it all.
        if (GetFormatBytes(format) == 0 || !FollowFormat() || !pixels ||
            pixels->GetSize() < GetTextureDataSize(uint64_t(size.x), uint64_t(size.y), 1, format))
        {
            PrintFailure(path, flags);
            return false;
        }
        return true;
    }

    std::shared_ptr<Pixmap> LoadPixmap(const WString& path, LoadFlags flags)
    {
        // Reload prints the pixmap's loading and error lines.
        return Core::LoadAssetOfKind<Pixmap>(path, flags, {});
    }

    std::shared_ptr<Pixmap> LoadPixmap(const std::shared_ptr<Stream>& stream, LoadFlags flags)
    {
        if (!stream || stream->GetPosition() >= stream->GetSize())
            return nullptr;
        const uint64_t start = stream->GetPosition();
        auto scratch = std::make_shared<Pixmap>();
        if (FromLoaders(stream, scratch, flags))
            return CreatePixmap(scratch->size.x, scratch->size.y, scratch->format, scratch->pixels);
        const WString extension = ExtractExt(stream->path).Lower();
        std::shared_ptr<Pixmap> pixmap;
        if (extension == WString(u"r16"))
            pixmap = ReadHeightMap(*stream, 2, TextureFormat(70));
        else if (extension == WString(u"r32") || extension == WString(u"raw"))
            pixmap = ReadHeightMap(*stream, 4, TextureFormat(98));
        if (!pixmap)
        {
            stream->Seek(start);
            pixmap = FromPlugins(*stream, stream->path, 0, 0);
        }
        if (!pixmap)
            stream->Seek(start);
        return pixmap;
    }
}
