#pragma once

#include "assets/Loader.h"
#include "core/Mutex.h"
#include "loaders/GltfDocument.h"
#include "math/Mat4.h"

#include <map>
#include <set>
#include <string>

namespace Vornek
{
    class Bone;
    class Entity;
    class Material;
    class Mesh;
    class Model;
    class ModelBase;
    class ShaderFamily;
    class Skeleton;
}

namespace Vornek::Core
{
    // glTF 2.0 models, as JSON text ("gltf") or in the binary container ("glb"). Right-handed glTF space becomes the
    // engine's by negating x: positions and normals are mirrored and every triangle's winding reversed. Every
    // number taken from the file is checked before use: a malformed or hostile file prints an "Error: ..." line (none
    // with LOAD_QUIET) and the load returns false.
    class GLTFModelLoader : public Loader
    {
    public:
        GLTFModelLoader();
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags) override;
        // Lets go of the shader families kept for later loads. Their shaders' pipelines hold the GPU device, so an
        // owner that shuts the device down while the engine lives on calls this first.
        void ReleaseFamilies();

        // Deepest node nesting read.
        static constexpr int MaxDepth = 512;

        // What one load works on.
        struct Context
        {
            GltfDocument document;
            std::shared_ptr<ModelBase> base;
            LoadFlags flags = LOAD_DEFAULT;
            std::map<const Entity*, int> nodeofentity;
            // The skeleton's bone id of each node that became a bone.
            std::map<int, int> boneofnode;
            std::set<int> visited;
            // Meshes whose bone indices name skin joints' nodes already, by skin.
            std::set<std::pair<const Mesh*, int>> remapped;
            Mat4 rootmatrix;
            std::string error;
            // Bytes of the document's own stream; with the buffer files beside it, they bound the keyframe memory
            // its animations may take.
            uint64_t streambytes = 0;
            // Keyframe memory the animations loaded so far hold.
            uint64_t keyframebytes = 0;
        };

    protected:
        // Recognises GLB or JSON text from the stream's position and parses the JSON; false (declining) otherwise,
        // with an "Error: ..." line in `error` for JSON that does not parse.
        virtual bool ReadContainer(Stream& stream, nlohmann::json& root, std::shared_ptr<const std::string>& binary,
                                   std::string& error);
        virtual bool LoadDocument(Context& context);

        // Materials and textures.
        virtual void LoadMaterials(Context& context);
        virtual void ReadTextureTransform(Context& context, const nlohmann::json& reference);
        virtual std::shared_ptr<Texture> LoadGltfTexture(Context& context, int index);
        virtual std::shared_ptr<Texture> LoadImage(Context& context, int index);
        // Gives the texture the glTF sampler's wrapping and filters, unless an earlier sampler gave its image one.
        void ApplySampler(Context& context, int sampler, GltfImage& image, Texture& texture);
        virtual void ListEmbeddedTextures(Context& context);
        // The family a material gets for `path`: that family, or the default one when it cannot be read.
        std::shared_ptr<ShaderFamily> MaterialFamily(Context& context, const WString& path);
        // The shader family at `path` (through the asset cache), kept alive by the loader so that the next model
        // finds it cached instead of reading the file again.
        std::shared_ptr<ShaderFamily> LoadFamily(const WString& path);

        // Meshes and nodes.
        virtual bool BuildMeshes(Context& context);
        virtual bool BuildMesh(Context& context, const GltfMesh& source, GltfPrimitive& primitive);
        virtual std::shared_ptr<Model> LoadNode(Context& context, int index, const std::shared_ptr<Entity>& parent,
                                                const std::string& indent, int depth);
        virtual bool BuildTree(Context& context);
        virtual void CommitMeshes(Context& context);

        // Skins and animations: a file with either becomes one model with a skeleton.
        virtual bool BuildSkeleton(Context& context);
        virtual void ReadInverseBinds(Context& context, const GltfSkin& skin, std::vector<Mat4>& matrices);
        virtual bool BuildBones(Context& context, Skeleton& skeleton, const std::shared_ptr<Model>& root,
                                const std::shared_ptr<Entity>& entity, const std::shared_ptr<Bone>& parent);
        virtual void BindSkin(Context& context, Skeleton& skeleton, const std::shared_ptr<Entity>& entity, int skin,
                              const std::vector<Mat4>& matrices);
        // False, loading nothing, when the animation's keyframes would pass what the file's data allows.
        virtual bool LoadAnimation(Context& context, Skeleton& skeleton, const nlohmann::json& animation);
        virtual void PruneEmptyNodes(const std::shared_ptr<Model>& model);

    private:
        Mutex familieslock;
        std::vector<std::shared_ptr<ShaderFamily>> families;
    };
}
