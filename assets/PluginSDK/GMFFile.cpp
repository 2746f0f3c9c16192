/*
 * Reads and writes GMF2 model data in memory and saves it to disk. The data starts with a magic, a
 * version and JSON metadata, followed by a table with a count and an offset for each of four
 * sections: textures, materials, meshes and nodes. Load reads the whole table, then seeks to each
 * section; a wrong magic or version returns false, while a count or size that cannot fit throws.
 * Save leaves gaps for the offsets and fills them once the sections are written. Materials, meshes
 * and nodes are chunks that begin with their own size, which lets the reader skip trailing fields
 * it does not use.
 */
#include "assets/PluginSDK/GMFFile.h"

#include "assets/PluginSDK/GMFChunk.h"
#include "assets/PluginSDK/MemReader.h"
#include "assets/PluginSDK/MemWriter.h"
#include "assets/PluginSDK/Utilities.h"
#include "core/JsonText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace PluginSDK
{
    namespace
    {
        using GMFChunk::BytesLeft;
        using GMFChunk::CountFits;
        using GMFChunk::Require;

        // The smallest record of each section, as the reader takes it (chunks include their size field).
        constexpr uint64_t MinimumTexture = sizeof(GMFTextureHeader);
        // Chunk size, the terminator of an empty UTF-16 name and the data size: 18 bytes.
        constexpr uint64_t MinimumMaterial = 8 + 2 + 8;
        // Chunk size, primitive, material, bounds, vertex count, index count and one closing
        // integer: 80 bytes for a mesh without vertices or indices.
        constexpr uint64_t MinimumMesh = 8 + 4 + 4 + 52 + 4 + 4 + 4;
        // The fields in the order LoadNodes takes them, with 2 bytes for an empty name and 4 at
        // the end for the level count: 246 bytes. SaveNode has to write that count for other kinds
        // too.
        constexpr uint64_t MinimumNode = 8 + 4 + 4 + 2 + 4 + 24 + 12 + 16 + 24 + 128 + 16 + 4;

        nlohmann::json Metadata(const std::string& text)
        {
            Vornek::Core::JsonReading reading = Vornek::Core::ReadJsonText(text);
            // Tested before Failed() so that too deep nesting keeps its own message.
            if (reading.fault == Vornek::Core::JsonFault::TooDeep)
                throw "GMF metadata is nested too deeply.";
            if (reading.Failed())
                throw "GMF metadata is not valid JSON.";
            // A member of a local is not moved on return by itself; without the move the whole
            // JSON tree would be copied.
            return std::move(reading.value);
        }

        // The values index the count and offset tables in file order, so changing their order
        // changes the format. SectionCount has to stay last.
        enum Section
        {
            Textures,
            Materials,
            Meshes,
            Nodes,
            SectionCount
        };

        template <typename Element>
        void ReadArray(MemReader& reader, std::vector<Element>& out, uint64_t count)
        {
            // Checked before the resize, so a damaged count throws instead of asking for a huge
            // allocation. With 100 bytes left, at most 25 four-byte elements pass.
            Require(CountFits(reader, count, sizeof(Element)));
            out.resize(count);
            if (count)
                reader.Read(out.data(), count * sizeof(Element));
        }
    }

    GMFFile::~GMFFile()
    {
        Clear();
    }

    // The objects behind the pointers are deleted before the lists are emptied, so a second call
    // finds nothing to delete. Textures are held by value and need no delete.
    void GMFFile::Clear()
    {
        for (GMFNode* node : nodes)
            delete node;
        for (GMFMesh* mesh : meshes)
            delete mesh;
        for (GMFMaterial* material : materials)
            delete material;
        nodes.clear();
        meshes.clear();
        materials.clear();
        textures.clear();
    }

    bool GMFFile::Load(MemReader& reader)
    {
        // Load replaces the contents. The old ones are gone even when the magic turns out wrong or
        // a later check throws.
        Clear();
        char magic[4];
        reader.Read(magic, sizeof magic);
        if (std::memcmp(magic, "GMF2", 4) != 0 || reader.Read<int32_t>() != Version)
            return false;
        const std::string text = reader.ReadString();
        // An empty string is not valid JSON and would throw in Metadata, so it is taken as null
        // metadata.
        metadata = text.empty() ? nlohmann::json() : Metadata(text);

        // The whole table is read first, because loading a section moves the reader away from it.
        uint64_t counts[SectionCount];
        uint64_t offsets[SectionCount];
        for (int section = 0; section < SectionCount; ++section)
        {
            counts[section] = reader.Read<uint64_t>();
            offsets[section] = reader.Read<uint64_t>();
        }
        reader.Seek(offsets[Textures]);
        LoadTextures(reader, counts[Textures]);
        reader.Seek(offsets[Materials]);
        LoadMaterials(reader, counts[Materials]);
        reader.Seek(offsets[Meshes]);
        LoadMeshes(reader, counts[Meshes]);
        reader.Seek(offsets[Nodes]);
        LoadNodes(reader, counts[Nodes]);
        return true;
    }

    void GMFFile::LoadTextures(MemReader& reader, uint64_t count)
    {
        Require(CountFits(reader, count, MinimumTexture));
        for (uint64_t i = 0; i < count; ++i)
        {
            GMFTexture texture;
            reader.Read(&texture.header, sizeof texture.header);
            const int64_t mipmaps = texture.header.mipmaps;
            const int64_t faces = texture.header.faces;
            // Tested one by one because two negative values give a positive product: -2 times -3
            // would pass as 6 entries. The factors are 64-bit, so 65536 times 65536 does not wrap
            // to 0 and is left for ReadArray to reject.
            Require(mipmaps >= 0 && faces >= 0);
            ReadArray(reader, texture.mipmaps, uint64_t(mipmaps * faces));
            textures.push_back(std::move(texture));
        }
    }

    void GMFFile::LoadMaterials(MemReader& reader, uint64_t count)
    {
        Require(CountFits(reader, count, MinimumMaterial));
        for (uint64_t i = 0; i < count; ++i)
        {
            const uint64_t end = GMFChunk::ReadChunkEnd(reader, MinimumMaterial);
            auto* material = new GMFMaterial(this);
            material->name = reader.ReadWString();
            const auto size = reader.Read<uint64_t>();
            // The size is compared with the bytes left before it is used for the allocation. A
            // size of 0 skips both the allocation and the copy.
            Require(size <= BytesLeft(reader));
            if (size)
            {
                material->owned = std::malloc(size);
                if (!material->owned)
                    throw "Failed to allocate memory";
                reader.Read(material->owned, size);
                material->data = material->owned;
                material->size = size;
            }
            reader.Seek(end);
        }
    }

    void GMFFile::LoadMeshes(MemReader& reader, uint64_t count)
    {
        Require(CountFits(reader, count, MinimumMesh));
        const auto* block = static_cast<const uint8_t*>(reader.GetData());
        for (uint64_t i = 0; i < count; ++i)
        {
            const uint64_t end = GMFChunk::ReadChunkEnd(reader, MinimumMesh);
            auto* mesh = new GMFMesh(this);
            mesh->primitive = reader.Read<int32_t>();
            mesh->material = reader.Read<int32_t>();
            reader.Read(&mesh->bounds, sizeof mesh->bounds);
            mesh->vertexcount = reader.Read<uint32_t>();
            // Taken before ReadArray moves the reader on. The pointer leads into the reader's
            // block, not into `vertices`, so it is valid only while that block lives; the same
            // goes for `indexdata`.
            mesh->vertexdata = block + reader.GetPosition();
            ReadArray(reader, mesh->vertices, mesh->vertexcount);
            mesh->indexcount = reader.Read<uint32_t>();
            mesh->indexdata = block + reader.GetPosition();
            ReadArray(reader, mesh->indices, mesh->indexcount);
            reader.Read<int32_t>();
            // SaveMesh writes two closing integers and only one is read above; moving to the
            // chunk's end passes over the second.
            reader.Seek(end);
        }
    }

    void GMFFile::LoadNodes(MemReader& reader, uint64_t count)
    {
        Require(CountFits(reader, count, MinimumNode));
        for (uint64_t i = 0; i < count; ++i)
        {
            const uint64_t end = GMFChunk::ReadChunkEnd(reader, MinimumNode);
            // The kind comes first in the chunk, because the constructor takes it and it decides
            // below whether levels follow.
            auto* node = new GMFNode(this, reader.Read<int32_t>());
            node->parent = reader.Read<int32_t>();
            node->name = reader.ReadWString();
            node->flags = reader.Read<int32_t>();
            reader.Read(node->position, sizeof node->position);
            reader.Read(node->rotation, sizeof node->rotation);
            reader.Read(node->quaternion, sizeof node->quaternion);
            reader.Read(node->scale, sizeof node->scale);
            reader.Read(node->matrix, sizeof node->matrix);
            reader.Read(node->color, sizeof node->color);
            if (node->kind == 1)
            {
                const auto levels = reader.Read<int32_t>();
                // Each level takes at least the 4 bytes of its mesh count, so with 40 bytes left
                // no more than 10 levels pass.
                Require(levels >= 0 && CountFits(reader, uint64_t(levels), sizeof(int32_t)));
                for (int32_t level = 0; level < levels; ++level)
                {
                    const auto meshCount = reader.Read<int32_t>();
                    Require(meshCount >= 0);
                    ReadArray(reader, node->AddLod()->meshes, uint64_t(meshCount));
                }
            }
            reader.Seek(end);
        }
    }

    bool GMFFile::Save(MemWriter& writer, int32_t flags)
    {
        writer.Write("GMF2", 4);
        // Load accepts the result only when this number equals the constant Version.
        writer.Write<int32_t>(version);
        // Null metadata is written as the text "null", which Load parses back to null.
        writer.WriteString(metadata.dump(9), true);

        const uint64_t counts[SectionCount] = {textures.size(), materials.size(), meshes.size(), nodes.size()};
        uint64_t offsetFields[SectionCount];
        for (int section = 0; section < SectionCount; ++section)
        {
            writer.Write<uint64_t>(counts[section]);
            // The offset is not known yet, so its place is remembered and 8 bytes are left free.
            // The table takes 64 bytes in all.
            offsetFields[section] = writer.GetPosition();
            writer.Seek(offsetFields[section] + sizeof(uint64_t));
        }

        uint64_t offsets[SectionCount];
        offsets[Textures] = writer.GetPosition();
        for (GMFTexture& texture : textures)
        {
            texture.header.version = GTF2Version;
            // The header is written as it stands, and Load works out the number of entries as its
            // mipmaps times faces, so that product has to equal the size of `mipmaps`.
            writer.Write(&texture.header, sizeof texture.header);
            if (!texture.mipmaps.empty())
                writer.Write(texture.mipmaps.data(), texture.mipmaps.size() * sizeof(GMFMipmap));
        }
        offsets[Materials] = writer.GetPosition();
        for (const GMFMaterial* material : materials)
            material->WriteChunk(writer);
        offsets[Meshes] = writer.GetPosition();
        for (GMFMesh* mesh : meshes)
            SaveMesh(writer, *mesh, flags);
        offsets[Nodes] = writer.GetPosition();
        for (const GMFNode* node : nodes)
            SaveNode(writer, *node);

        // Filling in the offsets moves the writer back into the table; it has to return to the end
        // afterwards.
        const uint64_t end = writer.GetPosition();
        for (int section = 0; section < SectionCount; ++section)
        {
            writer.Seek(offsetFields[section]);
            writer.Write<uint64_t>(offsets[section]);
        }
        writer.Seek(end);
        return true;
    }

    void GMFFile::SaveMesh(MemWriter& writer, GMFMesh& mesh, int32_t flags)
    {
        mesh.UpdateBounds();
        GMFChunk::Write(writer, [&] {
            writer.Write<int32_t>(mesh.primitive);
            writer.Write<int32_t>(mesh.material);
            writer.Write(&mesh.bounds, sizeof mesh.bounds);
            // The counts come from the vectors, not from `vertexcount` and `indexcount`, so they
            // match the data written even after an edit.
            writer.Write<uint32_t>(static_cast<uint32_t>(mesh.vertices.size()));
            writer.Write(mesh.vertices.data(), mesh.vertices.size() * sizeof(Vertex));
            writer.Write<uint32_t>(static_cast<uint32_t>(mesh.indices.size()));
            writer.Write(mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t));
            writer.Write<int32_t>(0);
            writer.Write<int32_t>(0);
        });
        if (flags & SaveReleaseMeshData)
        {
            // Swapping with an empty vector gives the memory back, which clear() need not do.
            // Saving this mesh again would write it without vertices and indices.
            std::vector<Vertex>().swap(mesh.vertices);
            std::vector<uint32_t>().swap(mesh.indices);
        }
    }

    void GMFFile::SaveNode(MemWriter& writer, const GMFNode& node)
    {
        GMFChunk::Write(writer, [&] {
            writer.Write<int32_t>(node.kind);
            writer.Write<int32_t>(node.parent);
            writer.WriteWString(node.name, true);
            writer.Write<int32_t>(node.flags);
            writer.Write(node.position, sizeof node.position);
            writer.Write(node.rotation, sizeof node.rotation);
            writer.Write(node.quaternion, sizeof node.quaternion);
            writer.Write(node.scale, sizeof node.scale);
            writer.Write(node.matrix, sizeof node.matrix);
            writer.Write(node.color, sizeof node.color);
            if (node.kind != 1)
            {
                // Load does not read this zero, but it counts towards the minimum: without it an
                // unnamed node would take 242 bytes instead of 246 and be rejected.
                writer.Write<int32_t>(0);
                return;
            }
            writer.Write<int32_t>(static_cast<int32_t>(node.lods.size()));
            for (const GMFLod* lod : node.lods)
            {
                writer.Write<int32_t>(static_cast<int32_t>(lod->meshes.size()));
                writer.Write(lod->meshes.data(), lod->meshes.size() * sizeof(int32_t));
            }
        });
    }

    bool GMFFile::Save(const std::string& path, int32_t flags)
    {
        // The data is built in memory first, so an exception while writing it leaves an existing
        // file untouched; fopen then empties that file.
        MemWriter writer;
        Save(writer, flags);
        std::FILE* file = std::fopen(path.c_str(), "w+b");
        if (!file)
            return false;
        const uint64_t size = writer.GetSize();
        const bool written = std::fwrite(writer.GetData(), 1, size, file) == size;
        // fclose comes first in the condition so that the file is closed even after a short write.
        // Its result counts because buffered bytes may fail to reach the disk only then.
        return std::fclose(file) == 0 && written;
    }

    bool GMFFile::Save(const std::u16string& path, int32_t flags)
    {
        return Save(ToUtf8(path), flags);
    }
}
