/*
 * Reads a "GMF2" block into textures, materials, meshes and a tree of models under a ModelBase.
 * LoadGmf gets the whole block into memory and lets the plug-in SDK's GMFFile parse it; BuildModel
 * then makes the engine objects in the order they refer to each other. Texture entries are
 * pointers, normally into the block, so the block has to stay alive until BuildModel returns.
 * Meshes, materials and parents are referred to by numbers counted from 1, with 0 for none,
 * whereas texture indices in material JSON count from 0.
 */
#include "loaders/GMFModelLoader.h"

#include "assets/PluginAnswer.h"
#include "assets/PluginSDK/GMFFile.h"
#include "assets/PluginSDK/GMFLod.h"
#include "assets/PluginSDK/GMFMaterial.h"
#include "assets/PluginSDK/GMFMesh.h"
#include "assets/PluginSDK/GMFNode.h"
#include "assets/PluginSDK/MemReader.h"
#include "core/FileIndex.h"
#include "core/FileQueries.h"
#include "core/JsonText.h"
#include "core/Paths.h"
#include "image/ImageLimits.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "image/TextureMipmaps.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "loaders/LoaderInput.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <cstring>
#include <string>
#include <vector>

namespace Vornek::Core
{
    using namespace LoaderInput;

    namespace
    {
        // Bounds both the mipmap levels of a texture and the detail levels taken from a node.
        constexpr int kMaxLevels = 32;

        // Messages count from 1, as the file's own references do: index 0 of "texture" gives
        // "Error: Invalid GMF texture 1."
        std::string Numbered(const char* what, size_t index)
        {
            return std::string("Error: Invalid GMF ") + what + " " + std::to_string(index + 1) + ".";
        }

        // The bytes of one level entry when they can be followed: inside the block, or anywhere in a plug-in's
        // answer (which lives in the plug-in's memory while it is read).
        const void* EntryBytes(const PluginSDK::GMFMipmap& entry, const uint8_t* block, uint64_t blocksize)
        {
            // Compared as integers, and by subtraction, so that no sum can overflow. In a block of
            // 100 bytes an entry at offset 90 may have at most 10. A negative size turns into a
            // huge unsigned value and does not fit.
            const auto address = uintptr_t(entry.data);
            const auto start = uintptr_t(block);
            if (address >= start && address - start <= blocksize && uint64_t(entry.size) <= blocksize - (address - start))
                return reinterpret_cast<const void*>(address);
            // Outside the block a pointer is followed only while a plug-in's answer is being read;
            // from a plain file it gives null, which the caller turns into an error.
            return ReadingPluginAnswer() && address != 0 ? reinterpret_cast<const void*>(address) : nullptr;
        }

        // Makes one engine texture from a record, or reports the texture's number and returns
        // null. The pixels are copied, so the texture does not depend on the block afterwards.
        std::shared_ptr<Texture> MakeTexture(const PluginSDK::GMFTexture& record, const uint8_t* block,
                                             uint64_t blocksize, size_t index)
        {
            const PluginSDK::GMFTextureHeader& header = record.header;
            const auto format = TextureFormat(header.format);
            // Type 3 is a volume and 4 a cube; every other value is taken as a flat 2D texture.
            const TextureType type = header.type == 3 ? TEXTURE_3D : header.type == 4 ? TEXTURE_CUBE : TEXTURE_2D;
            if (!ImageSizeAllowed(header.width, header.height) || header.mipmaps < 1 || header.mipmaps > kMaxLevels ||
                header.faces < 1 || header.faces > 2048 || GetFormatBytes(format) == 0)
                return Fail(Numbered("texture", index)), nullptr;
            // Entries come level by level, the faces of a level together; the chain goes face by face.
            std::vector<std::shared_ptr<Pixmap>> chain(record.mipmaps.size());
            for (int level = 0; level < header.mipmaps; ++level)
                for (int face = 0; face < header.faces; ++face)
                {
                    // With 6 faces and 4 levels, level 1 of face 2 is read from entry 1 * 6 + 2 =
                    // 8 and stored in the chain at 2 * 4 + 1 = 9.
                    const size_t entry = size_t(level) * size_t(header.faces) + size_t(face);
                    const int width = MipmapExtent(header.width, level), height = MipmapExtent(header.height, level);
                    const uint64_t bytes = GetTextureDataSize(uint64_t(width), uint64_t(height), 1, format);
                    const void* data = EntryBytes(record.mipmaps[entry], block, blocksize);
                    // The size must match exactly what the level's extent and format need, because
                    // that many bytes are copied below. The sign is tested first, as the cast
                    // would hide it.
                    if (!data || record.mipmaps[entry].size < 0 || uint64_t(record.mipmaps[entry].size) != bytes)
                        return Fail(Numbered("texture", index)), nullptr;
                    auto buffer = CreateBuffer(bytes);
                    std::memcpy(buffer->Data(), data, bytes);
                    auto pixmap = CreatePixmap(width, height, format, buffer);
                    if (!pixmap)
                        return Fail(Numbered("texture", index)), nullptr;
                    chain[size_t(face) * size_t(header.mipmaps) + size_t(level)] = pixmap;
                }
            auto texture = CreateTexture(type, header.width, header.height, format, chain, header.faces,
                                         TextureFlags(header.flags), TextureFilter(header.filter), 0);
            if (!texture)
                Fail(Numbered("texture", index));
            return texture;
        }

        // A material of its data block: JSON whose "material" object may name textures by slot ("texture0" ...).
        std::shared_ptr<Material> MaterialOfData(const PluginSDK::GMFMaterial& record,
                                                 const std::vector<std::shared_ptr<Texture>>& textures)
        {
            // Broken JSON, or JSON without a "material" object, does not fail the load: the
            // material is returned as created, with no textures set.
            auto material = CreateMaterial();
            const JsonReading reading =
                ReadJsonText(std::string_view(static_cast<const char*>(record.data), size_t(record.size)));
            if (reading.Failed() || !reading.value.is_object())
                return material;
            const auto found = reading.value.find("material");
            if (found == reading.value.end() || !found->is_object())
                return material;
            // A material has 16 slots; keys of other slots are ignored.
            for (int slot = 0; slot < material->slotcount; ++slot)
            {
                const auto key = found->find("texture" + std::to_string(slot));
                if (key == found->end())
                    continue;
                // Indices here count from 0. With 3 textures 0 to 2 are accepted; with none the
                // upper bound is -1 and the range is empty. A slot with an unusable index is left
                // alone.
                const auto index = JsonInteger(*key, 0, int64_t(textures.size()) - 1);
                if (index && textures[size_t(*index)])
                    material->SetTexture(textures[size_t(*index)], slot);
            }
            return material;
        }

        // A material named by a path: the file itself, or the file of that name found under the current folder.
        std::shared_ptr<Material> MaterialOfName(const std::u16string& name, LoadFlags flags)
        {
            // Backslashes become slashes first, so that the file test and StripDir see one kind of
            // separator. Empty names and URLs give no material.
            WString path = WString(name).Replace(u"\\", u"/");
            if (path.empty() || IsUrl(path))
                return nullptr;
            if (FileType(path) != 1)
                path = FindFile(StripDir(path));
            return path.empty() ? nullptr : LoadMaterial(path, flags);
        }

        // Checks one mesh record and builds the engine mesh from it. `made` is set only after the
        // index checks have passed.
        bool MakeMesh(const PluginSDK::GMFMesh& record, const std::vector<std::shared_ptr<Material>>& materials,
                      size_t index, std::shared_ptr<Mesh>& made)
        {
            const int primitive = record.primitive;
            // The primitive value is also its number of corners, 1 to 4, so the indices must
            // divide evenly: 7 indices with primitive 3 leave 1 over and are refused.
            if (primitive < 1 || primitive > 4 || record.indices.size() % size_t(primitive) != 0)
                return Fail(Numbered("mesh", index));
            // Every corner must name an existing vertex; with 8 vertices the highest index
            // accepted is 7. An empty vertex list therefore allows no indices.
            for (uint32_t corner : record.indices)
                if (corner >= record.vertices.size())
                    return Fail(Numbered("mesh", index));
            std::vector<Vertex> vertices(record.vertices.size());
            // The vertices are copied as raw bytes, so both structures must have the same size and
            // also the same field layout; the assertion checks the size only. A change to either
            // one has to be made in both.
            static_assert(sizeof(Vertex) == sizeof(PluginSDK::Vertex));
            if (!vertices.empty())
                std::memcpy(static_cast<void*>(vertices.data()), record.vertices.data(), vertices.size() * sizeof(Vertex));
            made = CreateMesh(MeshPrimitives(primitive), std::move(vertices), record.indices);
            if (!made)
                return Fail(Numbered("mesh", index));
            // Material numbers count from 1. Zero, negative or too large numbers leave the mesh
            // with the material it was created with.
            if (record.material > 0 && size_t(record.material) <= materials.size())
                made->SetMaterial(materials[size_t(record.material) - 1]);
            // The bounds are taken from the record, not computed from the vertices.
            const auto& box = record.bounds;
            made->SetBounds(Aabb(Vec3(box.min[0], box.min[1], box.min[2]), Vec3(box.max[0], box.max[1], box.max[2])));
            made->UpdateTangents();
            // Comes last so that the mark covers the material, bounds and tangents set above.
            made->MarkModified();
            return true;
        }

        // Applies only the parts of the transform that the node's flags announce, so the others
        // keep the new model's defaults. The order counts when several flags are set: a quaternion
        // is applied after the angles, and a full matrix after everything else. Name and colour
        // are set for every node.
        void PlaceNode(Model& model, const PluginSDK::GMFNode& node)
        {
            model.name = WString(node.name);
            if (node.flags & PluginSDK::GMFNode::HasPosition)
                model.SetPosition(float(node.position[0]), float(node.position[1]), float(node.position[2]), false);
            if (node.flags & PluginSDK::GMFNode::HasRotation)
                model.SetRotation(node.rotation[0], node.rotation[1], node.rotation[2], false);
            if (node.flags & PluginSDK::GMFNode::HasQuaternion)
                model.SetRotation(Quat(node.quaternion[0], node.quaternion[1], node.quaternion[2], node.quaternion[3]),
                                  false);
            if (node.flags & PluginSDK::GMFNode::HasScale)
                model.SetScale(float(node.scale[0]), float(node.scale[1]), float(node.scale[2]));
            if (node.flags & PluginSDK::GMFNode::HasMatrix)
            {
                float rows[16];
                for (int i = 0; i < 16; ++i)
                    rows[i] = float(node.matrix[i]);
                model.SetMatrix(Mat4(rows), false);
            }
            model.SetColor(node.color[0], node.color[1], node.color[2], node.color[3], false);
        }

        // Parents name nodes of the block, never the node itself or one of its descendants.
        bool CheckTree(const std::vector<PluginSDK::GMFNode*>& nodes)
        {
            // All parents are range-checked before any is followed, since the walk below uses them
            // as indices. The value 0 marks a root, and with 5 nodes 1 to 5 are valid.
            for (size_t i = 0; i < nodes.size(); ++i)
                if (nodes[i]->parent < 0 || size_t(nodes[i]->parent) > nodes.size())
                    return Fail(Numbered("parent of node", i));
            for (size_t i = 0; i < nodes.size(); ++i)
            {
                size_t steps = 0;
                // Coming back to the start finds a loop the node is part of. The step count finds
                // a loop further up: if node 1 hangs under 2, while 2 and 3 are each other's
                // parent, the walk from 1 never meets 1 again but passes 3 steps and stops.
                for (int32_t up = nodes[i]->parent; up != 0; up = nodes[size_t(up) - 1]->parent)
                    if (size_t(up) - 1 == i || ++steps > nodes.size())
                        return Fail("Error: GMF node " + std::to_string(i + 1) + " is its own ancestor.");
            }
            return true;
        }

        // Each stage uses the lists made by the one before: materials look up textures, meshes
        // look up materials and nodes look up meshes. A bad texture, mesh or parent ends the load,
        // while a material that cannot be found does not.
        bool BuildModel(const PluginSDK::GMFFile& file, ModelBase& base, const uint8_t* block, uint64_t blocksize,
                        LoadFlags flags)
        {
            std::vector<std::shared_ptr<Texture>> textures;
            for (size_t i = 0; i < file.textures.size(); ++i)
            {
                textures.push_back(MakeTexture(file.textures[i], block, blocksize, i));
                if (!textures.back())
                    return false;
            }
            base.textures.insert(base.textures.end(), textures.begin(), textures.end());
            std::vector<std::shared_ptr<Material>> materials;
            for (const PluginSDK::GMFMaterial* record : file.materials)
            {
                std::shared_ptr<Material> material;
                // Embedded data takes precedence over a name. Only materials made from data are
                // listed in the base; those loaded by name are used by the meshes alone.
                if (record->data && record->size > 0)
                {
                    material = MaterialOfData(*record, textures);
                    base.materials.push_back(material);
                }
                else if (!record->name.empty())
                    material = MaterialOfName(record->name, flags);
                // Pushed even when null, because meshes refer to materials by position and a gap
                // would shift all later numbers.
                materials.push_back(material);
            }
            std::vector<std::shared_ptr<Mesh>> meshes(file.meshes.size());
            for (size_t i = 0; i < file.meshes.size(); ++i)
                if (!MakeMesh(*file.meshes[i], materials, i, meshes[i]))
                    return false;
            if (file.nodes.empty())
                return Fail("Error: GMF file has no nodes.");
            // Must pass before the models are linked: the code below indexes by parent number
            // without checking and relies on the tree having no loops.
            if (!CheckTree(file.nodes))
                return false;
            std::vector<std::shared_ptr<Model>> models;
            std::shared_ptr<Model> root;
            int roots = 0;
            for (const PluginSDK::GMFNode* node : file.nodes)
            {
                auto model = CreateModel(nullptr);
                PlaceNode(*model, *node);
                // Only nodes of kind 1 get meshes. Each detail level's index becomes the mesh
                // level, levels past the limit are dropped, and mesh numbers out of range are
                // skipped. Nodes naming the same number are given the same Mesh object.
                for (size_t level = 0; node->kind == 1 && level < node->lods.size() && level < kMaxLevels; ++level)
                    for (int32_t number : node->lods[level]->meshes)
                        if (number > 0 && size_t(number) <= meshes.size())
                            model->AddMesh(meshes[size_t(number) - 1], int(level));
                // Remembers the first root while counting them all; the count decides below
                // whether that one can be the model itself.
                if (node->parent == 0 && roots++ == 0)
                    root = model;
                models.push_back(model);
            }
            // A single root becomes the model. With several, such as nodes 1 and 4 both having
            // parent 0, a new empty model is made to hold them.
            base.model = roots == 1 ? root : CreateModel(nullptr);
            // Linking is a second pass because a node may come before its parent in the file, so
            // all models must exist first.
            for (size_t i = 0; i < models.size(); ++i)
            {
                const int32_t parent = file.nodes[i]->parent;
                // A lone root is the base model itself and must not be made its own parent;
                // several roots go under the added model.
                if (parent != 0)
                    models[i]->SetParent(models[size_t(parent) - 1], false);
                else if (models[i] != base.model)
                    models[i]->SetParent(base.model, false);
                models[i]->UpdateBounds(7);
            }
            return true;
        }

        bool LoadGmf(Stream& stream, ModelBase& base, LoadFlags flags)
        {
            const uint64_t start = stream.GetPosition();
            char magic[4];
            // A stream that is too short or starts with other bytes is declined without a message.
            if (!ReadExactly(stream, magic, 4) || std::memcmp(magic, "GMF2", 4) != 0)
                return false;
            // The block includes the magic, so the position goes back before the remaining size is
            // measured.
            stream.Seek(start);
            // The block in memory: a buffer stream's own bytes, otherwise a copy of the rest of the stream.
            std::shared_ptr<Buffer> bytes;
            const uint8_t* block = nullptr;
            uint64_t blocksize = Remaining(stream);
            // The buffer's data begins at the stream's position 0, hence the added start; this
            // path copies nothing.
            if (auto* buffered = dynamic_cast<BufferStream*>(&stream); buffered && buffered->data)
                block = reinterpret_cast<const uint8_t*>(buffered->data->Data()) + start;
            else
            {
                bytes = CreateBuffer(blocksize);
                if (!ReadExactly(stream, bytes->Data(), blocksize))
                    return false;
                block = reinterpret_cast<const uint8_t*>(bytes->Data());
            }
            PluginSDK::GMFFile file;
            try
            {
                PluginSDK::MemReader reader(block, blocksize);
                if (!file.Load(reader))
                    return false;
            }
            catch (const char* message)
            {
                return Fail(std::string("Error: Invalid GMF file: ") + message);
            }
            return BuildModel(file, base, block, blocksize, flags);
        }
    }

    GMFModelLoader::GMFModelLoader()
    {
        extensions = {u"gmf"};
    }

    bool GMFModelLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags)
    {
        const auto base = std::dynamic_pointer_cast<ModelBase>(asset);
        if (!stream || !base)
            return false;
        // The lambda captures by reference, which holds because `stream` and `base` live until
        // this call returns.
        return Guarded("GMF file", [&] { return LoadGmf(*stream, *base, flags); });
    }
}
