#pragma once

#include "assets/Asset.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Collider;
    class Entity;
    class Material;
    class Model;
    class Stream;
    class Texture;
    class World;

    namespace Core
    {
        struct Chunk;
    }

    // Load flags of model loading without a script name: level files do not look for level files of their own;
    // the earlier chunked format builds hierarchy, bones and animation but no meshes.
    constexpr int LOAD_SKIP_LODS = 128;
    constexpr int LOAD_SKIP_MESHES = 2048;

    // The asset behind every model loaded from a file: one prototype hierarchy in no world, the materials and
    // textures its loader made, and colliders built from its geometry. A file is read once however often it is
    // loaded; each load instantiates the prototype into the caller's world, and every instance keeps the asset.
    class ModelBase : public Asset
    {
    public:
        ModelBase() = default;
        ~ModelBase() override;

        void Reset() override;
        // Reads the file at `path`, then its collider side file (".collider", else ".phy") and, unless
        // LOAD_SKIP_LODS, its level files (name_LOD1 to _LOD3 with the same extension, up to the first missing).
        bool Reload(LoadFlags flags) override;
        // Offers the stream to the engine's model loaders in turn.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // A model asset is not copied: empty.
        std::shared_ptr<Asset> Copy() override;
        const char* PluginLoadFunction() const override { return "LoadModel"; }

        // The earlier chunked format: builds the part of the prototype one chunk and its children describe.
        // `parent` is the model, bone or mesh the chunk belongs to; `skeleton` the skeleton a bone chunk fills.
        virtual bool LoadChunk(const Core::Chunk& chunk, std::shared_ptr<Stream> stream, std::shared_ptr<Object> parent,
                               LoadFlags flags, std::shared_ptr<Object> skeleton);
        // The collider built once from the prototype's triangles (convex false) or their convex hull (true).
        virtual std::shared_ptr<Collider> GetCollider(bool convex);

        // A new instance of the prototype in the world (empty when the prototype is not a model).
        std::shared_ptr<Model> Instantiate(std::shared_ptr<World> world);

        bool occlusionculling = false;
        int version = 0;
        std::vector<std::shared_ptr<Material>> materials;
        std::vector<std::shared_ptr<Texture>> textures;
        std::shared_ptr<Entity> model;
        std::shared_ptr<Collider> meshcollider;
        std::shared_ptr<Collider> convexcollider;
    };

    // A new instance of the model file in the world (which may be empty); the file is read once while an instance
    // lives (unless LOAD_UNMANAGED). Empty, with "Error: Failed to load model ..." unless LOAD_QUIET, on failure.
    std::shared_ptr<Model> LoadModel(std::shared_ptr<World> world, const WString& path, LoadFlags flags = LOAD_DEFAULT);
    // The same from an open stream; never cached.
    std::shared_ptr<Model> LoadModel(std::shared_ptr<World> world, std::shared_ptr<Stream> stream,
                                     LoadFlags flags = LOAD_DEFAULT);
}
