// Reading pixmaps from streams: raw height maps here; the texture loaders and loader plug-ins join as they appear.
#include "core/Paths.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "io/Stream.h"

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

        // A square height map of `sampleBytes`-byte samples read from the rest of the stream, or null.
        std::shared_ptr<Pixmap> ReadHeightMap(Stream& stream, int sampleBytes, TextureFormat format)
        {
            const uint64_t samples = (stream.GetSize() - stream.GetPosition()) / uint64_t(sampleBytes);
            const int side = SquareSide(samples);
            if (side == 0)
                return nullptr;
            auto pixmap = CreatePixmap(side, side, format);
            stream.Read(pixmap->pixels->Data(), pixmap->pixels->GetSize());
            return pixmap;
        }
    }

    std::shared_ptr<Pixmap> LoadPixmap(const std::shared_ptr<Stream>& stream, int /*flags*/)
    {
        if (!stream || stream->GetPosition() >= stream->GetSize())
            return nullptr;
        const uint64_t start = stream->GetPosition();
        const WString extension = ExtractExt(stream->path).Lower();
        std::shared_ptr<Pixmap> pixmap;
        if (extension == WString(u"r16"))
            pixmap = ReadHeightMap(*stream, 2, TextureFormat(70));
        else if (extension == WString(u"r32") || extension == WString(u"raw"))
            pixmap = ReadHeightMap(*stream, 4, TextureFormat(98));
        if (!pixmap)
            stream->Seek(start);
        return pixmap;
    }
}
