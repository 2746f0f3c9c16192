#pragma once

#include "assets/PluginSDK/GMFLod.h"
#include "assets/PluginSDK/GMFMaterial.h"
#include "assets/PluginSDK/GMFMesh.h"
#include "assets/PluginSDK/GMFNode.h"
#include "assets/PluginSDK/GMFTexture.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace PluginSDK
{
    class MemReader;
    class MemWriter;

    // A GMF2 model block: textures, materials, meshes and a node tree, with JSON metadata. Records refer to each
    // other by 1-based index. The file owns its materials, meshes and nodes. Malformed data, metadata included, is
    // reported by throwing C strings.
    class GMFFile
    {
    public:
        GMFFile() = default;
        GMFFile(const GMFFile&) = delete;
        GMFFile& operator=(const GMFFile&) = delete;
        ~GMFFile();

        // Deletes every record.
        void Clear();
        // False for another magic or version. Counts and chunk sizes that do not fit the block throw
        // "Memory accessed outside of bounds." before anything is allocated for them.
        bool Load(MemReader& reader);
        // Flags bit 0: each mesh's vertices and indices are released once written.
        bool Save(MemWriter& writer, int32_t flags = 0);
        // Writes the block to a file; true when every byte was written.
        bool Save(const std::string& path, int32_t flags = 0);
        bool Save(const std::u16string& path, int32_t flags = 0);
        void AddTexture(const GMFTexture& texture) { textures.push_back(texture); }

        // Save flag: release each mesh's arrays once written.
        static constexpr int32_t SaveReleaseMeshData = 1;
        static constexpr int32_t Version = 200;

        int32_t version = Version;
        std::vector<GMFTexture> textures;
        std::vector<GMFMaterial*> materials;
        std::vector<GMFMesh*> meshes;
        std::vector<GMFNode*> nodes;
        nlohmann::json metadata;

    private:
        void LoadTextures(MemReader& reader, uint64_t count);
        void LoadMaterials(MemReader& reader, uint64_t count);
        void LoadMeshes(MemReader& reader, uint64_t count);
        void LoadNodes(MemReader& reader, uint64_t count);
        void SaveMesh(MemWriter& writer, GMFMesh& mesh, int32_t flags);
        static void SaveNode(MemWriter& writer, const GMFNode& node);
    };
}
