/*
 * Keeps a texture's description on the calling side and mirrors each change to a render twin
 * through queued commands. Initialize fixes the shape that the mipmap queries and the size checks
 * of the uploads rely on, so it must come before pixels are set. Reset retires the twin and makes
 * a new one, which is why Reload afterwards has the materials take the texture again. Commands
 * capture the twin and copies of values, not the texture, so they can outlive it.
 */
#include "image/Texture.h"

#include "assets/AssetLoading.h"
#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/TextureCast.h"
#include "image/TextureMipmaps.h"
#include "io/Buffer.h"
#include "core/Stream.h"
#include "math/ScalarMath.h"
#include "render/RenderCommands.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/StagingPool.h"
#include "scripting/sol/sol.h"

#include <algorithm>
#include <cstring>

namespace Vornek
{
    namespace
    {
        // Weak entries, so being registered does not keep a texture alive.
        std::vector<std::weak_ptr<Texture>>& RegisteredTextures()
        {
            static std::vector<std::weak_ptr<Texture>> textures;
            return textures;
        }

        Texture* CastToTexture(Object& object)
        {
            return dynamic_cast<Texture*>(&object);
        }

        // Initializing this constant installs the cast during static initialization, before it is
        // needed through SetTextureCast's user; the comma expression only supplies a value to
        // store.
        [[maybe_unused]] const bool castSet = (SetTextureCast(CastToTexture), true);
    }

    Texture::Texture() : rendertexture(std::make_shared<Render::RenderTexture>())
    {
    }

    Texture::~Texture()
    {
        if (!path.empty())
            Print(u"Deleting texture \"" + Core::ShownPath(path) + u"\"");
        ReleaseTwin();
    }

    // Moves the twin out, so a second call finds nothing to do. The command owns the twin until it
    // has run, which lets the texture be destroyed at once. The member stays empty until Reset
    // makes a new twin.
    void Texture::ReleaseTwin()
    {
        if (!rendertexture)
            return;
        std::shared_ptr<Render::RenderTexture> twin = std::move(rendertexture);
        Render::AddRenderCommand([twin] { twin->Retire(); });
    }

    sol::table Texture::debug(sol::this_state state) const
    {
        sol::table fields = Asset::debug(state);
        fields.set("size", size);
        fields.set("format", int(format));
        fields.set("flags", int(flags));
        fields.set("type", int(type));
        fields.set("faces", faces);
        fields.set("samples", samples);
        return fields;
    }

    // Gives the texture a fresh twin and the defaults of a plain 2D texture. Width, height, format
    // and flags keep their old values until Initialize sets them.
    void Texture::Reset()
    {
        ReleaseTwin();
        rendertexture = std::make_shared<Render::RenderTexture>();
        blocksize = 1;
        faces = 1;
        type = TEXTURE_2D;
        filter = TEXTURE_NEAREST;
        size.z = 1;
        samples = 0;
        clamp = {false, false, false};
    }

    // The type must be set beforehand, because it decides what layers means: 16 layers give a
    // TEXTURE_3D a depth of 16 and one face, while 6 layers give a cube six faces. A positive
    // mipcount overrides the count that CountMipmaps would derive.
    bool Texture::Initialize(int width, int height, TextureFormat format, TextureFlags flags, int samples, int layers,
                             TextureFilter filter, int mipcount)
    {
        this->filter = filter;
        mipcountoverride = mipcount;
        size.x = width;
        size.y = height;
        this->format = format;
        this->samples = samples;
        if (type == TEXTURE_3D)
        {
            size.z = layers;
            faces = 1;
        }
        else
            faces = layers;
        this->flags = flags;
        blocksize = GetBlockSize(format);
        clamp = {(flags & TEXTURE_CLAMP_U) != 0, (flags & TEXTURE_CLAMP_V) != 0, (flags & TEXTURE_CLAMP_W) != 0};
        sampling = TextureSampling::Of(clamp, filter);
        const auto twin = rendertexture;
        // These locals hide the members of the same name, so the lambda captures their present
        // values and not this.
        const TextureType type = this->type;
        const int depth = size.z;
        const int faces = this->faces;
        Render::AddRenderCommand([=] {
            twin->Initialize(type, format, width, height, depth, samples, (flags & TEXTURE_MIPMAPS) != 0, faces, flags,
                             filter, mipcount);
        });
        return true;
    }

    // Does nothing while no engine exists.
    void Texture::MarkForUpdate()
    {
        if (Core::GameEngine* engine = Core::GetGameEngine())
            engine->pendingtextures.insert(std::static_pointer_cast<Texture>(SharedFromThis()));
    }

    void Texture::Refresh()
    {
    }

    void Texture::Register()
    {
        auto& textures = RegisteredTextures();
        const auto self = std::static_pointer_cast<Texture>(SharedFromThis());
        // An entry whose texture is gone locks to null and so cannot match.
        const bool listed = std::any_of(textures.begin(), textures.end(),
                                        [&](const std::weak_ptr<Texture>& entry) { return entry.lock() == self; });
        if (!listed)
            textures.push_back(self);
    }

    // Gives 0 when the twin has been released.
    uint64_t Texture::GetImageHandle()
    {
        return rendertexture ? rendertexture->GetImageHandle() : 0;
    }

    uint64_t Texture::GetSamplerHandle()
    {
        return rendertexture ? rendertexture->GetSamplerHandle() : 0;
    }

    // A level outside the chain has no faces. For a volume the count is the number of slices at
    // that level: depth 16 at level 2 gives 16 >> 2 = 4.
    int Texture::CountFaces(int miplevel)
    {
        if (miplevel < 0 || miplevel >= CountMipmaps())
            return 0;
        switch (type)
        {
        case TEXTURE_CUBE:
            return 6;
        case TEXTURE_3D:
            // Shifting an int by its full width or more is undefined, so very high levels are
            // answered before the shift.
            return miplevel >= 31 ? 0 : size.z >> miplevel;
        default:
            return 1;
        }
    }

    // An explicit count wins even without TEXTURE_MIPMAPS; otherwise the flag decides between a
    // single level and the full chain for the size.
    int Texture::CountMipmaps()
    {
        if (mipcountoverride > 0)
            return mipcountoverride;
        if ((flags & TEXTURE_MIPMAPS) == 0)
            return 1;
        return CountFullMipchain(size.x, size.y, blocksize);
    }

    int Texture::GetMipmapWidth(int miplevel)
    {
        return MipmapExtent(size.x, miplevel);
    }

    int Texture::GetMipmapHeight(int miplevel)
    {
        return MipmapExtent(size.y, miplevel);
    }

    int Texture::GetMipmapDepth(int miplevel)
    {
        return MipmapExtent(size.z, miplevel);
    }

    iVec3 Texture::GetMipmapSize(int miplevel)
    {
        return iVec3(GetMipmapWidth(miplevel), GetMipmapHeight(miplevel), GetMipmapDepth(miplevel));
    }

    uint64_t Texture::GetMipmapDataSize(int miplevel)
    {
        return GetTextureDataSize(GetMipmapWidth(miplevel), GetMipmapHeight(miplevel), GetMipmapDepth(miplevel),
                                  format);
    }

    int Texture::GetSamples()
    {
        return samples;
    }

    TextureType Texture::GetType()
    {
        return type;
    }

    TextureFormat Texture::GetFormat()
    {
        return format;
    }

    void Texture::SetPixels(std::shared_ptr<Buffer> data, int miplevel, int face)
    {
        Assert(miplevel >= 0 && miplevel < CountMipmaps());
        // The buffer must hold exactly one level, because the twin is given no size of its own to
        // compare with.
        Assert(data != nullptr && data->GetSize() == GetMipmapDataSize(miplevel));
        // The caller keeps its pixels, so they are copied once here: into an idle staging buffer of the device when
        // one fits (the upload then copies it straight into the image), else into ordinary memory.
        const auto pool = Render::StagingPool::Current();
        std::shared_ptr<Buffer> copy = pool ? pool->TakePixels(data->GetSize()) : nullptr;
        // Reached when there is no pool or the pool has no buffer to give.
        if (!copy)
            copy = CreateBuffer(data->GetSize());
        if (copy->GetSize() > 0)
            std::memcpy(copy->Data(), data->Data(), copy->GetSize());
        const auto twin = rendertexture;
        Render::AddRenderCommand([twin, copy, miplevel, face] { twin->SetPixels(copy, miplevel, face); });
    }

    // Checks that the pixmap suits the level, then leaves the byte count and the copying to the
    // buffer overload.
    void Texture::SetPixels(std::shared_ptr<Pixmap> pixmap, int miplevel, int face)
    {
        Assert(pixmap != nullptr);
        // Refused only when both sides are below 4: a compressed 2x2 pixmap raises the error, an
        // 8x2 one does not.
        if (pixmap->blocksize != 1 && pixmap->size.x < 4 && pixmap->size.y < 4)
            RuntimeError(u"Compressed image formats cannot be smaller than 4x4");
        if (pixmap->format != format)
            RuntimeError(u"Pixmap format does not match texture format");
        if (pixmap->size.x != GetMipmapWidth(miplevel) || pixmap->size.y != GetMipmapHeight(miplevel))
            RuntimeError(u"Pixmap size does not match mipmap size");
        SetPixels(pixmap->pixels, miplevel, face);
    }

    // Copies a rectangle of the pixmap into a level, cutting off whatever lies outside either of
    // them. A rectangle wholly outside is dropped without a message; a format mismatch prints an
    // error and changes nothing.
    void Texture::SetSubPixels(std::shared_ptr<Pixmap> pixmap, int x, int y, int width, int height, int dstx, int dsty,
                               int miplevel, int face)
    {
        Assert(pixmap != nullptr);
        if (pixmap->format != format)
        {
            Print(u"Error: Pixmap format in Texture::SetSubPixels() must match texture.");
            return;
        }
        // Rectangles are tested and clipped against the level they go to.
        const int levelwidth = GetMipmapWidth(miplevel);
        const int levelheight = GetMipmapHeight(miplevel);
        if (x == 0 && y == 0 && width == levelwidth && height == levelheight)
            return SetPixels(pixmap, miplevel, face);
        Assert(width > 0 && height > 0);
        // Tests the last texel covered: a start of -4 with extent 4 ends at -1 and is outside,
        // while extent 5 ends at 0 and still touches.
        const auto outside = [](int at, int extent, int limit) { return at >= limit || at + extent - 1 < 0; };
        if (outside(x, width, pixmap->size.x) || outside(y, height, pixmap->size.y) ||
            outside(dstx, width, levelwidth) || outside(dsty, height, levelheight))
            return;
        // Drops the remainder so that the values fall on block boundaries. With a blocksize of 4,
        // 10 becomes 8 and -6 becomes -4, as the remainder takes the sign of the value. An extent
        // of 3 becomes 0 and is caught after clipping.
        if (blocksize > 1)
            for (int* value : {&x, &y, &dstx, &dsty, &width, &height})
                *value -= *value % blocksize;
        // Clips one axis, moving source and target together so that texels keep their places.
        // Target -3, source 0 and extent 10 become target 0, source 3 and extent 7; the extent is
        // then cut to what remains on both sides.
        const auto clip = [](int& source, int& target, int& extent, int targetlimit, int sourcelimit) {
            if (target < 0)
                source -= target, extent += target, target = 0;
            if (source < 0)
                target -= source, extent += source, source = 0;
            extent = std::min({extent, targetlimit - target, sourcelimit - source});
        };
        clip(x, dstx, width, levelwidth, pixmap->size.x);
        clip(y, dsty, height, levelheight, pixmap->size.y);
        // Clipping can leave an extent of zero or below, which means that no texel is shared.
        if (width < 1 || height < 1)
            return;
        // The clipped texels are copied out now, so the command does not depend on the caller's
        // pixmap. The region begins at the rectangle's own corner, hence the source offset 0, 0 in
        // the command.
        auto region = CreatePixmap(width, height, pixmap->format);
        if (!region || !pixmap->CopyRect(x, y, width, height, region, 0, 0))
            return;
        const auto twin = rendertexture;
        const Render::TexelImage texels{region->pixels, region->format, width, height};
        Render::AddRenderCommand([=] { twin->SetSubPixels(texels, 0, 0, width, height, dstx, dsty, miplevel, face); });
    }

    // Rebuilds the sampling from the clamp flags and this filter alone, so other settings made
    // through SetSampling are replaced.
    void Texture::SetFilter(TextureFilter filter)
    {
        this->filter = filter;
        sampling = TextureSampling::Of(clamp, filter);
        const auto twin = rendertexture;
        const auto clamp = this->clamp;
        Render::AddRenderCommand([twin, clamp, filter] { twin->SetClampAndFilter(clamp, filter); });
    }

    // The reverse of SetFilter: the simple filter and clamp fields are derived from the full
    // description. Only the minifying filter is carried over, and a wrap mode other than clamp is
    // recorded as not clamped.
    void Texture::SetSampling(const TextureSampling& sampling)
    {
        this->sampling = sampling;
        filter = sampling.minfilter;
        for (size_t axis = 0; axis < 3; ++axis)
            clamp[axis] = sampling.wrap[axis] == TEXTURE_WRAP_CLAMP;
        const auto twin = rendertexture;
        Render::AddRenderCommand([twin, sampling] { twin->SetSampling(sampling); });
    }

    // Does nothing for a single level or for a side that is not a power of two: 256x128 is built,
    // 300x256 is not.
    void Texture::BuildMipmaps(int face)
    {
        if (!IsPowerOfTwo(size.x) || !IsPowerOfTwo(size.y) || CountMipmaps() == 1)
            return;
        const auto twin = rendertexture;
        Render::AddRenderCommand([twin, face] { twin->BuildMipmaps(face); });
    }

    void Texture::BuildMipmaps()
    {
        for (int face = 0; face < faces; ++face)
            BuildMipmaps(face);
    }

    // The copy has the same shape and settings of Initialize, but zeroed pixels; the image content
    // is not carried over. The type is set first because Initialize reads layers by it, and layers
    // is therefore the depth for a volume and the face count otherwise.
    std::shared_ptr<Asset> Texture::Copy()
    {
        auto copy = std::make_shared<Texture>();
        copy->type = type;
        copy->Initialize(size.x, size.y, format, flags, samples, type == TEXTURE_3D ? size.z : faces, filter,
                         mipcountoverride);
        copy->UploadZeroes();
        return copy;
    }

    void Texture::UploadZeroes()
    {
        // One zeroed buffer of level 0's size is shared by all the commands. They go straight to
        // the twin, since SetPixels would refuse this buffer for the smaller levels.
        auto zeroes = CreateBuffer(GetMipmapDataSize(0));
        zeroes->Clear();
        // A volume's level is uploaded once with all its slices, not face by face.
        const int zerofaces = type == TEXTURE_3D ? 1 : faces;
        for (int face = 0; face < zerofaces; ++face)
            for (int level = 0; level < CountMipmaps(); ++level)
            {
                const auto twin = rendertexture;
                Render::AddRenderCommand([twin, zeroes, level, face] { twin->SetPixels(zeroes, level, face); });
            }
    }

    // Reads from sourcestream when one is set, otherwise from the path. Once past the first two
    // tests the old twin is gone, so a failed load leaves an uninitialized texture and not the
    // earlier image.
    bool Texture::Reload(LoadFlags flags)
    {
        if (bindings != 0)
        {
            Print(u"Error: Texture can't be reloaded because it is currently bound to a buffer.");
            return false;
        }
        if (!sourcestream && path.empty())
            return false;
        Reset();
        if (path.empty())
            path = sourcestream->path;
        // Taken before the file is read, so a write during loading leaves a recorded time older
        // than the file's. It is stored again after Load, so this value stands whatever a loader
        // stored.
        const uint64_t time = FileTime(path);
        if (!path.empty() && (flags & LOAD_QUIET) == 0)
            Print(u"Loading texture \"" + Core::ShownPath(path) + u"\"");
        const std::shared_ptr<Stream> stream = sourcestream ? sourcestream : ReadFile(path, flags);
        if (!stream)
            return false;
        filetime = time;
        if (!Load(stream, flags))
            return false;
        filetime = time;
        // The materials were given the texture with its former twin, so they must take it again
        // once the new one is filled.
        RefreshMaterials();
        return true;
    }

    // Walks the materials known to use this texture, sets it again in each slot that holds it, and
    // drops entries whose material is gone or no longer holds it.
    void Texture::RefreshMaterials()
    {
        const auto self = std::static_pointer_cast<Texture>(SharedFromThis());
        for (auto entry = materials.begin(); entry != materials.end();)
        {
            const auto material = entry->lock();
            bool holds = false;
            if (material)
                for (int slot = 0; slot < int(material->textures.size()); ++slot)
                    if (material->textures[slot] == self)
                    {
                        holds = true;
                        // Emptied first, so that the next call is a real change of the slot and
                        // not a repeat of the texture already there.
                        material->SetTexture(nullptr, slot);
                        material->SetTexture(self, slot);
                    }
            // erase returns the following entry, so the loop header has no step of its own.
            entry = holds ? std::next(entry) : materials.erase(entry);
        }
    }

    bool Texture::Load(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        Reset();
        if (!stream)
            return false;
        package = stream->package;
        packagepath = stream->packagepath;
        // The start position goes to both attempts, so each can begin at the same byte whatever
        // was read before. Plugins are asked only when no loader accepts the stream.
        const uint64_t start = stream->GetPosition();
        return LoadFromLoaders(stream, start, flags) || LoadFromPlugins(stream, start, flags);
    }

    bool Texture::LoadFromLoaders(const std::shared_ptr<Stream>& stream, uint64_t start, LoadFlags flags)
    {
        auto accepted =
            Core::LoadWithFirstAccepting(Core::GetGameEngine()->textureloaders, stream, start, SharedFromThis(), flags);
        if (!accepted)
            return false;
        // The texture keeps the loader that accepted it.
        loader = std::move(accepted);
        return true;
    }
}

namespace Vornek
{
    // Makes a texture from a chain of pixmaps, or a zeroed one when the chain is empty. The
    // three-channel formats give null without a message, and a samples value other than 0 fails
    // the assertion. A chain entry of the wrong size raises an error.
    std::shared_ptr<Texture> CreateTexture(TextureType type, int width, int height, TextureFormat format,
                                           std::vector<std::shared_ptr<Pixmap>> mipchain, int layers,
                                           TextureFlags flags, TextureFilter filter, int samples)
    {
        if (format == TEXTURE_RGB || format == TEXTURE_BGR)
            return nullptr;
        if (type == TEXTURE_CUBE && layers != 6)
        {
            Print(u"Error: Texture type TEXTURE_CUBE must have 6 layers");
            return nullptr;
        }
        Assert(samples == 0);
        auto texture = std::make_shared<Texture>();
        // Must precede Initialize, which reads layers as depth or as faces by the type.
        texture->type = type;
        // The conditional covers the whole "or": mipmapped textures and volumes get the linear
        // filter, others the nearest.
        if (filter == TEXTURE_FILTER_CHOOSE)
            filter = (flags & TEXTURE_MIPMAPS) != 0 || type == TEXTURE_3D ? TEXTURE_LINEAR_FILTER : TEXTURE_NEAREST;
        texture->Initialize(width, height, format, flags, samples, layers, filter, 0);
        texture->mipchain = mipchain;
        if (mipchain.empty())
            texture->UploadZeroes();
        else
        {
            // A volume's chain holds one pixmap per level, each with every slice of that level.
            const int chainfaces = type == TEXTURE_3D ? 1 : std::max(layers, 1);
            // The chain lists all levels of face 0, then those of face 1, and so on. A cube with
            // 60 pixmaps has 60 / 6 = 10 levels, and level 3 of face 2 is entry 2 * 10 + 3 = 23.
            const int levels = int(mipchain.size()) / chainfaces;
            // A chain of another length is accepted with TEXTURE_GENMIPMAPS, since the levels are
            // then built below.
            if ((flags & TEXTURE_MIPMAPS) != 0 && levels != texture->CountMipmaps() &&
                (flags & TEXTURE_GENMIPMAPS) == 0)
            {
                Print(u"Error: Mipmap chain is incorrect size and TEXTURE_GENMIPMAPS is not included in texture flags.");
                texture->mipchain.clear();
                return nullptr;
            }
            for (int face = 0; face < chainfaces; ++face)
                for (int level = 0; level < levels; ++level)
                {
                    const auto& pixmap = mipchain[size_t(face * levels + level)];
                    // An empty entry leaves its level without an upload.
                    if (!pixmap)
                        continue;
                    if (!pixmap->pixels || texture->GetMipmapDataSize(level) != pixmap->pixels->GetSize())
                        RuntimeError(u"Mipmap is incorrect size.");
                    texture->SetPixels(pixmap->pixels, level, face);
                }
        }
        // Queued after the uploads, as the levels are to be built from pixels already set.
        if ((flags & TEXTURE_GENMIPMAPS) != 0)
            texture->BuildMipmaps();
        return texture;
    }

    std::shared_ptr<Texture> LoadTexture(const WString& path, LoadFlags flags)
    {
        return Core::LoadAssetOfKind<Texture>(path, flags, {.errortext = u"Error: Failed to load texture "});
    }

    // Makes a new texture on each call. The stream is set only for the time of Reload, so a later
    // reload reads from the path instead.
    std::shared_ptr<Texture> LoadTexture(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        auto texture = std::make_shared<Texture>();
        texture->sourcestream = stream;
        const bool loaded = texture->Reload(flags);
        texture->sourcestream = nullptr;
        if (loaded)
            return texture;
        // With the path cleared, the destructor prints no deletion line for a texture that was not
        // loaded.
        texture->path.clear();
        return nullptr;
    }
}
