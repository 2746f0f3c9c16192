#pragma once

#include "assets/Asset.h"
#include "image/TextureFlags.h"
#include "image/TextureSampling.h"
#include "image/TextureFormat.h"
#include "image/TextureType.h"
#include "math/iVec3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace Vornek
{
    class Buffer;
    class Material;
    class Pixmap;
    class Plugin;

    namespace Render
    {
        class RenderTexture;
    }

    // The main-thread description of a GPU texture (2D, layered 2D, volume or cube map): format, size, layers, mip
    // chain, sampling flags and filter, and optionally the CPU pixmaps of its levels. The GPU resource belongs to
    // the render twin; every change of contents or sampling goes to the twin as a command, with its own copy of the
    // data. Main thread only.
    class Texture : public Asset
    {
    public:
        Texture();
        ~Texture() override;

        // The Asset table plus "size", "format", "flags", "type", "faces" and "samples".
        sol::table debug(sol::this_state state) const override;
        // Releases the twin, makes a new one and returns type, filter, depth, faces, samples and clamps to their
        // defaults (size, format, flags, mip count override and mipchain stay).
        void Reset() override;
        bool Reload(LoadFlags flags) override;
        // The texture loaders of the engine in order, then the plug-ins' "LoadTexture".
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // A texture of the same description with zeroed contents.
        std::shared_ptr<Asset> Copy() override;
        const char* PluginLoadFunction() const override { return "LoadTexture"; }

        // Fixes the description and sends it to the twin; always true.
        virtual bool Initialize(int width, int height, TextureFormat format, TextureFlags flags, int samples,
                                int layers, TextureFilter filter, int mipcount);
        virtual void Refresh();
        // Lists the texture among the engine's pending textures: the next frame calls FrameUpdate once.
        void MarkForUpdate();
        // The per-frame update of a texture marked for one; nothing in a plain texture.
        virtual void FrameUpdate() {}
        // Lists the texture (weakly) among the registered textures.
        virtual void Register();
        // The twin's native handles, 0 until the render thread has initialised it.
        virtual uint64_t GetImageHandle();
        virtual uint64_t GetSamplerHandle();
        // 1 for 2D, 6 for cubes, the level's depth for volumes; 0 for a level outside the chain.
        virtual int CountFaces(int miplevel = 0);
        // Uploads a whole level of one face: the buffer must hold exactly the level's bytes.
        virtual void SetPixels(std::shared_ptr<Buffer> data, int miplevel = 0, int face = 0);
        // Uploads a pixmap of the texture's format and the level's size.
        virtual void SetPixels(std::shared_ptr<Pixmap> pixmap, int miplevel = 0, int face = 0);
        // Uploads the rectangle at (x, y) of the pixmap to (dstx, dsty) of the texture, clipped to both.
        virtual void SetSubPixels(std::shared_ptr<Pixmap> pixmap, int x, int y, int width, int height, int dstx,
                                  int dsty, int miplevel = 0, int face = 0);
        virtual iVec3 GetMipmapSize(int miplevel = 0);
        virtual int CountMipmaps();
        virtual int GetSamples();
        // Bytes of one face of the level.
        virtual uint64_t GetMipmapDataSize(int miplevel = 0);
        virtual int GetMipmapWidth(int miplevel = 0);
        virtual int GetMipmapHeight(int miplevel = 0);
        virtual int GetMipmapDepth(int miplevel = 0);
        // Stores the filter and sends the clamp state and the filter to the twin.
        virtual void SetFilter(TextureFilter filter);
        // Replaces the whole sampling (wrapping per axis, both filters, the choice of mip level): the clamp state
        // follows it and the filter becomes its minifying filter.
        virtual void SetSampling(const TextureSampling& sampling);
        virtual TextureType GetType();
        virtual TextureFormat GetFormat();
        // Asks the twin to generate the lower levels of a face; only for power-of-two sizes with a chain.
        virtual void BuildMipmaps(int face);
        virtual void BuildMipmaps();
        // Sends every level of every face as zeroes, all from one shared buffer.
        void UploadZeroes();

        // Publishes "TextureClass", "CreateTexture", "LoadTexture", "Texture" and the texture type constants.
        static void BindClass(sol::state* lua);

        // Read-only outside the texture.
        int mipcountoverride = 0;
        std::vector<std::shared_ptr<Pixmap>> mipchain; // index = face x mip count + level
        iVec3 size = iVec3(0, 0, 1);
        TextureType type = TEXTURE_2D;
        TextureFlags flags = TEXTURE_DEFAULT;
        TextureFormat format = TEXTURE_RGBA;
        TextureFilter filter = TEXTURE_NEAREST;
        int faces = 1;
        std::shared_ptr<Render::RenderTexture> rendertexture;
        std::array<bool, 3> clamp = {false, false, false};
        // What the render twin samples with: the clamp state and the filter unless SetSampling gave more.
        TextureSampling sampling;
        int samples = 0;
        // Attachment slots of render targets that hold the texture; a bound texture cannot be reloaded.
        int bindings = 0;
        int blocksize = 1;
        // Materials that hold the texture in a slot; told of the new twin after a reload.
        std::set<std::weak_ptr<Material>, std::owner_less<std::weak_ptr<Material>>> materials;

    private:
        void ReleaseTwin();
        bool LoadFromLoaders(const std::shared_ptr<Stream>& stream, uint64_t start, LoadFlags flags);
        bool LoadFromPlugins(const std::shared_ptr<Stream>& stream, uint64_t start, LoadFlags flags);
        bool LoadPluginAnswer(Stream& answer, const WString& streampath, LoadFlags flags);
        void RefreshMaterials();
        bool UploadPluginLevels(Stream& answer, TextureFormat fileformat, int mipcount, LoadFlags flags);
    };

    // A new texture; empty for the formats TEXTURE_RGB and TEXTURE_BGR, a cube without 6 layers or a chain that
    // does not fit. A filter of -1 chooses linear for mipmapped and volume textures, nearest otherwise. Without a
    // chain every level starts zeroed.
    std::shared_ptr<Texture> CreateTexture(TextureType type, int width, int height, TextureFormat format = TEXTURE_RGBA,
                                           std::vector<std::shared_ptr<Pixmap>> mipchain = {}, int layers = 1,
                                           TextureFlags flags = TEXTURE_DEFAULT,
                                           TextureFilter filter = TEXTURE_LINEAR_FILTER, int samples = 0);
    std::shared_ptr<Texture> LoadTexture(const WString& path, LoadFlags flags = LOAD_DEFAULT);
    std::shared_ptr<Texture> LoadTexture(std::shared_ptr<Stream> stream, LoadFlags flags = LOAD_DEFAULT);
}
