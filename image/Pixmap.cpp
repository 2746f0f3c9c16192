/*
 * Covers the life of a CPU image: creation, copying, saving and the cached native image used for
 * drawing. CreatePixmap is where format, size and byte buffer are made to agree; FollowFormat
 * derives the block fields there, and Duplicate goes through it too. GetBitmap builds the native
 * image on first use and keeps it, so code that changes pixels has to call ReleaseBitmap, or the
 * old picture is handed out again.
 */
#include "image/Pixmap.h"

#include "core/Print.h"
#include "image/DdsWriter.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "platform/NativeImage.h"
#include "scripting/sol/sol.h"

#include <cstring>

namespace Vornek
{
    Pixmap::Pixmap() = default;

    Pixmap::~Pixmap()
    {
        bitmap.reset();
        textures.clear();
        pixels.reset();
    }

    sol::table Pixmap::debug(sol::this_state state) const
    {
        sol::table table = Object::debug(state);
        table.set("size", size);
        table.set("format", int(format));
        table.set("blocksize", blocksize);
        table.set("blocks", blocks);
        table.set("pixels", pixels);
        return table;
    }

    void Pixmap::Reset()
    {
        ReleaseBitmap();
        textures.clear();
    }

    void Pixmap::ReleaseBitmap()
    {
        bitmap.reset();
    }

    uint8_t* Pixmap::Bytes() const
    {
        return pixels ? reinterpret_cast<uint8_t*>(pixels->Data()) : nullptr;
    }

    uint64_t Pixmap::ByteSize() const
    {
        return pixels ? pixels->GetSize() : 0;
    }

    // Reads format and size, so both must be set first. A side below 4 still takes one whole
    // block: 2 x 8 gives 1 x 2 blocks. A side of 6 also gives one block, but 6 is not 4 * 1, so
    // the result is false; `blocks` is overwritten by then and the caller has to discard the
    // pixmap.
    bool Pixmap::FollowFormat()
    {
        const int bytes = GetFormatBytes(format);
        if (bytes == 0)
            RuntimeError(u"Unknown texture format");
        if (IsBlockFormat(format))
        {
            blocks = iVec2(std::max(size.x / 4, 1), std::max(size.y / 4, 1));
            if (std::max(size.x, 4) != 4 * blocks.x || std::max(size.y, 4) != 4 * blocks.y)
                return false;
            blocksize = 4;
        }
        else
        {
            blocks = size;
            blocksize = 1;
        }
        bytesperblock = bytes;
        return true;
    }

    std::shared_ptr<Pixmap> CreatePixmap(int width, int height, TextureFormat format, std::shared_ptr<Buffer> data)
    {
        if (width < 1 || height < 1)
            return nullptr;
        auto pixmap = std::make_shared<Pixmap>();
        pixmap->format = format;
        pixmap->size = iVec2(width, height);
        const uint64_t bytes = GetTextureDataSize(uint64_t(width), uint64_t(height), 1, format);
        // UINT64_MAX marks a byte size that does not fit. Both tests come before a buffer is
        // allocated.
        if (bytes == UINT64_MAX || !pixmap->FollowFormat())
            return nullptr;
        if (data)
        {
            // The length must match exactly, because pixel offsets are computed from size and
            // format alone.
            if (data->GetSize() != bytes)
                RuntimeError(u"Incorrect buffer size.");
            pixmap->pixels = std::move(data);
        }
        else
        {
            pixmap->pixels = CreateBuffer(bytes);
            pixmap->pixels->Clear();
        }
        return pixmap;
    }

    std::shared_ptr<Pixmap> CreatePixmap(const iVec2& size, TextureFormat format, std::shared_ptr<Buffer> data)
    {
        return CreatePixmap(size.x, size.y, format, std::move(data));
    }

    std::shared_ptr<Asset> Pixmap::Copy()
    {
        return Duplicate();
    }

    std::shared_ptr<Pixmap> Pixmap::Duplicate() const
    {
        if (!pixels)
            return nullptr;
        auto copy = CreatePixmap(size.x, size.y, format);
        if (!copy)
            return nullptr;
        // The new buffer was sized from size and format, so this fails if the source buffer has
        // another length; the memcpy below relies on equal lengths.
        Assert(copy->ByteSize() == ByteSize());
        if (ByteSize() > 0)
            std::memcpy(copy->Bytes(), Bytes(), ByteSize());
        return copy;
    }

    std::shared_ptr<Platform::NativeImage> Pixmap::GetBitmap()
    {
        if (bitmap)
            return bitmap;
        std::shared_ptr<Pixmap> converted;
        const Pixmap* source = this;
        // BGR and BGRA are read in place. Other formats go through a temporary, which `converted`
        // keeps alive while `source` points to it.
        if (format != TEXTURE_BGR && format != TEXTURE_BGRA)
        {
            converted = Convert(TEXTURE_BGRA);
            source = converted.get();
        }
        if (!source || !source->pixels)
            return nullptr;
        const std::size_t count = std::size_t(size.x) * std::size_t(size.y);
        const std::size_t pixelbytes = std::size_t(source->bytesperblock);
        // Keeps the copies below inside the buffer: a 100 x 50 BGRA image needs 20000 bytes.
        // Nothing is cached on this path, so a later call tries again.
        if (source->pixels->GetSize() < count * pixelbytes)
            return nullptr;
        // A BGRA pixel in memory is the 0xAARRGGBB value the native image takes; a BGR pixel is one without alpha.
        std::vector<uint32_t> argb(count);
        const uint8_t* bytes = source->Bytes();
        // Only 3 or 4 bytes per pixel are possible here. The BGR bytes 0x10, 0x20, 0x30 become
        // 0xFF302010.
        if (pixelbytes == 4)
            std::memcpy(argb.data(), bytes, count * 4);
        else
            for (std::size_t n = 0; n < count; ++n, bytes += 3)
                argb[n] = 0xFF000000u | uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16;
        bitmap = Platform::NativeImage::FromArgb(size.x, size.y, argb.data());
        return bitmap;
    }

    bool Pixmap::Save(const WString& path, SaveFlags flags)
    {
        if (!pixels)
            return false;
        // SharedFromThis needs a pixmap that a shared_ptr already owns, as CreatePixmap returns
        // it.
        return SaveTexture(path, TEXTURE_2D, {std::static_pointer_cast<Pixmap>(SharedFromThis())}, 1, flags);
    }

    bool Pixmap::Save(const std::shared_ptr<Stream>& stream, SaveFlags flags)
    {
        if (!pixels)
            return false;
        return SaveTexture(stream, TEXTURE_2D, {std::static_pointer_cast<Pixmap>(SharedFromThis())}, 1, flags);
    }
}
