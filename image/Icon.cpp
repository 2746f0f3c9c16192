/*
 * Reads SVG text into an icon and turns it into pixmaps at a requested scale. Load checks the
 * opening tag, copies the text with a zero byte after it, parses it and takes the size from the
 * document; CreateIcon stores text and size and leaves the parsing to the first Rasterize. The
 * source buffer is what ties the methods together, since Copy, Save and late parsing all work from
 * it.
 */
#include "image/Icon.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "assets/AssetLoading.h"
#include "image/ImageLimits.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "core/Stream.h"
#include "math/ScalarMath.h"
#include "platform/SvgImage.h"
#include "scripting/sol/sol.h"

#include <cstring>

namespace Vornek
{
    namespace
    {
        // A short read counts as no match. The stream is left after the bytes read, so the caller
        // has to seek before reading the document.
        bool Begins(Stream& stream, uint64_t start, const char* tag)
        {
            const size_t length = std::strlen(tag);
            std::string bytes(length, '\0');
            stream.Seek(start);
            return stream.Read(bytes.data(), length) == length && bytes == tag;
        }

        // The length passed on leaves out the trailing zero byte, so the buffer must exist and
        // hold at least that byte.
        std::shared_ptr<Platform::SvgImage> ParseSource(const std::shared_ptr<Buffer>& source)
        {
            return Platform::SvgImage::Parse(source->Data(), source->GetSize() - 1);
        }

        void PrintSizeRefused(double width, double height)
        {
            Print(u"Error: Icon of " + WString(width) + u" x " + WString(height) + u" pixels is empty or too large.");
        }
    }

    Icon::Icon() = default;

    Icon::~Icon() = default;

    sol::table Icon::debug(sol::this_state state) const
    {
        sol::table fields = Object::debug(state);
        fields.set("size", size);
        return fields;
    }

    // Afterwards Rasterize returns nothing even for a cached scale, because it tests the image
    // before it looks in the cache.
    void Icon::Reset()
    {
        source.reset();
        image.reset();
    }

    bool Icon::Reload(LoadFlags)
    {
        return false;
    }

    bool Icon::Load(std::shared_ptr<Stream> stream, LoadFlags)
    {
        if (!stream)
            return false;
        const uint64_t start = stream->GetPosition();
        const uint64_t total = stream->GetSize();
        // Testing total against start first keeps the unsigned subtraction from wrapping. Five
        // bytes is the length of the longer of the two tags.
        if (total < start || total - start < 5)
            return false;
        if (!Begins(*stream, start, "<?xml") && !Begins(*stream, start, "<svg"))
            return false;
        stream->Seek(start);
        // One byte more than the text: with 100 bytes left in the stream the buffer has 101, and
        // the zero goes to index 100.
        auto text = CreateBuffer(total - start + 1);
        const uint64_t read = stream->Read(text->Data(), total - start);
        stream->Seek(start);
        if (read != total - start)
            return false;
        text->PokeByte(total - start, 0);
        auto parsed = ParseSource(text);
        if (!parsed)
            return false;
        // The extent is tested while still in floating point, so the conversion to int below only
        // sees finite sides within the caps.
        if (!ImageExtentAllowed(parsed->Width(), parsed->Height()))
            return PrintSizeRefused(parsed->Width(), parsed->Height()), false;
        // The members change only once everything has succeeded, so a failed load leaves the icon
        // as it was.
        source = text;
        image = parsed;
        size = iVec2(int(image->Width()), int(image->Height()));
        return true;
    }

    std::shared_ptr<Asset> Icon::Copy()
    {
        auto copy = std::make_shared<Icon>();
        copy->path = path;
        copy->size = size;
        if (source)
        {
            // The copy gets its own buffer and parses that, sharing neither text nor image with
            // this icon. Without a source only the path and the size are copied.
            copy->source = CreateBuffer(source->GetSize());
            std::memcpy(copy->source->Data(), source->Data(), source->GetSize());
            copy->image = ParseSource(copy->source);
        }
        return copy;
    }

    bool Icon::Save(const WString& path, SaveFlags flags)
    {
        if (ExtractExt(path).Lower() != u"svg" || !source)
            return false;
        if ((flags & SAVE_QUIET) == 0)
            Print(u"Saving icon \"" + path + u"\".");
        // The zero byte after the text is the parser's, not the file's.
        return CreateStaticBuffer(source->Data(), source->GetSize() - 1, source)->Save(path);
    }

    std::shared_ptr<Pixmap> Icon::Rasterize(float scale, bool cache)
    {
        // Written as a negation so that a not-a-number scale is refused too; it would also be
        // unusable as a key of the ordered cache.
        if (!(scale > 0.0f))
            return nullptr;
        // This is where an icon from CreateIcon is first parsed. If parsing fails the image stays
        // empty, and the next call tries again.
        if (!image && source)
            image = ParseSource(source);
        if (!image)
            return nullptr;
        // The cache holds weak pointers, so an entry whose pixmap has been dropped fails to lock
        // and falls through to a new rasterisation, which then replaces it. A hit returns the same
        // pixmap other holders have, so writing to it affects them all.
        if (cache)
            if (const auto found = rastercache.find(scale); found != rastercache.end())
                if (auto pixmap = found->second.lock())
                    return pixmap;
        const float exactwidth = float(size.x) * scale;
        const float exactheight = float(size.y) * scale;
        // Sides that round to 0 give nothing; sides beyond the caps are refused before any pixel memory is taken.
        if (exactwidth < 0.5f || exactheight < 0.5f)
            return nullptr;
        // The added half stands for the rounding below: a side of 0.6 becomes 1.1, passes the test
        // for at least one pixel and is rounded to 1.
        if (!ImageExtentAllowed(double(exactwidth) + 0.5, double(exactheight) + 0.5))
            return PrintSizeRefused(double(exactwidth), double(exactheight)), nullptr;
        const int width = Round(exactwidth);
        const int height = Round(exactheight);
        auto pixmap = CreatePixmap(width, height, TEXTURE_RGBA);
        if (!pixmap || !image->Render(scale, width, height, reinterpret_cast<uint8_t*>(pixmap->pixels->Data())))
            return nullptr;
        // Reached only after a successful render, so a failed one is never cached.
        if (cache)
            rastercache[scale] = pixmap;
        return pixmap;
    }

    // Neither the text nor the size is checked here; text that does not parse shows up later as an
    // empty result from Rasterize.
    std::shared_ptr<Icon> CreateIcon(const std::string& svg, const iVec2& size)
    {
        auto icon = std::make_shared<Icon>();
        icon->source = CreateBuffer(svg.size() + 1);
        std::memcpy(icon->source->Data(), svg.data(), svg.size());
        icon->source->PokeByte(svg.size(), 0);
        icon->size = size;
        return icon;
    }

    std::shared_ptr<Icon> LoadIcon(const WString& path, LoadFlags flags)
    {
        // An icon shows the path as asked, reports only files it could open, and keeps no path: it is never read
        // again from its file.
        const auto read = [&path](Asset& icon, LoadFlags readflags) {
            const bool quiet = (readflags & LOAD_QUIET) != 0;
            const WString shown = Core::ProgramShownPath(path);
            if (!quiet)
                Print(u"Loading icon \"" + shown + u"\"");
            const auto stream = ReadFile(path, 0);
            if (!stream)
                return false;
            const bool loaded = icon.Load(stream, readflags);
            stream->Close();
            if (!loaded && !quiet)
                Print(u"Failed to load icon \"" + shown + u"\"");
            icon.path.clear();
            return loaded;
        };
        return Core::LoadAssetOfKind<Icon>(path, flags, {.read = read});
    }

    std::shared_ptr<Icon> LoadIcon(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        auto icon = std::make_shared<Icon>();
        return icon->Load(std::move(stream), flags) ? icon : nullptr;
    }
}
