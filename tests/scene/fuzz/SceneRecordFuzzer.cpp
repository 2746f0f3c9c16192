// libFuzzer target: the scene records the engine reads from files. The first byte picks the reader: an entity
// object (with its kids) or a mesh entry, each a JSON text followed by a zero byte and its data block; or a model file
// of the earlier chunked format. Any bytes load or fail; nothing may crash, throw, overrun or leak, and no count may
// size memory beyond the bytes that follow it. What loads saves and loads again to the same record. Run with
// VORNEK_SCENE_RECORD_SEEDS set to a folder, the program writes the seeds of the records it saves itself there (a
// brush and a terrain) and ends.

#include "tests/support/FuzzFolder.h"

#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "scene/Brush.h"
#include "scene/Mesh.h"
#include "scene/ModelBase.h"
#include "scene/Model.h"
#include "scene/Pivot.h"
#include "scene/Terrain.h"
#include "scene/World.h"
#include "scenefile/Map.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
    using namespace Vornek;

    std::shared_ptr<BufferStream> BlockStream(const uint8_t* data, size_t size)
    {
        auto stream = CreateBufferStream();
        if (size)
            stream->Write(data, size);
        stream->Seek(0);
        return stream;
    }

    // Scripts are not run: a record names any path, and the fuzzer must not wait on a device file.
    constexpr int SkipScripts = LOAD_SKIP_SCRIPTS;

    // An entity record as a scene file holds it: the JSON text, the data block its offsets point into and the
    // scene whose tables its indices name (colliders, materials, meshes).
    struct Record
    {
        std::string text;
        std::shared_ptr<BufferStream> data = CreateBufferStream();
        std::shared_ptr<Map> scene = CreateMap();
    };

    // Saves as a scene file does: each save starts a scene and data block of its own, and the tables it fills
    // become the ones its record is read back with.
    Record Saved(const std::shared_ptr<Entity>& entity)
    {
        Record record;
        nlohmann::json object = nlohmann::json::object();
        if (!entity->Save(object, record.data, record.scene, 0))
            std::abort();
        record.scene->materials = record.scene->savedmaterials;
        record.scene->colliders = record.scene->savedcolliders;
        record.scene->meshes = record.scene->savedmeshes;
        record.text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return record;
    }

    std::shared_ptr<Entity> Reloaded(const Record& record)
    {
        nlohmann::json object = nlohmann::json::parse(record.text);
        return LoadEntity(nullptr, object, record.data, record.scene, LoadFlags(SkipScripts));
    }

    // What a record loads saves to a record that loads and saves the same again (the first save may drop what a
    // file can hold but the entity cannot, such as a NaN colour).
    void EntityRecord(const std::string& text, const std::shared_ptr<BufferStream>& block)
    {
        nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
        if (record.is_discarded() || !record.is_object())
            return;
        const auto entity = LoadEntity(nullptr, record, block, CreateMap(), LoadFlags(SkipScripts));
        if (!entity)
            return;
        const auto again = Reloaded(Saved(entity));
        if (!again)
            std::abort();
        const Record second = Saved(again);
        const auto third = Reloaded(second);
        if (!third || Saved(third).text != second.text)
            std::abort();
    }

    // The seeds of the entity records the engine writes itself: a brush and a terrain, each with its data block.
    void WriteSeeds(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        auto terrain = CreateTerrain(nullptr, 64, 64);
        if (!terrain)
            std::abort();
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 64; ++y)
                terrain->SetHeight(x, y, float((x * 7 + y * 3) % 11) / 11.0f);
        const std::pair<const char*, std::shared_ptr<Entity>> entities[] = {
            {"brush.seed", CreateBoxBrush(nullptr, 1, 2, 3)}, {"terrain.seed", terrain}};
        for (const auto& [name, entity] : entities)
        {
            const Record record = Saved(entity);
            std::string bytes(1, '\0');
            bytes += record.text;
            bytes += '\0';
            const auto& block = record.data->data;
            if (block)
                bytes.append(block->Data(), size_t(block->GetSize()));
            std::ofstream(folder / name, std::ios::binary) << bytes;
        }
    }

    void MeshEntry(const std::string& text, const std::shared_ptr<BufferStream>& block)
    {
        nlohmann::json entry = nlohmann::json::parse(text, nullptr, false);
        if (entry.is_discarded() || !entry.is_object())
            return;
        auto map = CreateMap();
        auto mesh = CreateMesh(MESH_TRIANGLES);
        if (!mesh->Load(entry, block, map))
            return;
        auto saved = CreateBufferStream();
        nlohmann::json first = nlohmann::json::object();
        if (!mesh->Save(first, saved, map, SAVE_DEFAULT))
            std::abort();
        auto copy = CreateMesh(MESH_TRIANGLES);
        if (!copy->Load(first, saved, map))
            std::abort();
        const std::vector<Vertex>& loaded = copy->vertices;
        const std::vector<Vertex>& original = mesh->vertices;
        if (loaded.size() != original.size() || copy->indices != mesh->indices ||
            (!original.empty() && std::memcmp(loaded.data(), original.data(), original.size() * sizeof(Vertex)) != 0))
            std::abort();
    }

    void ChunkedModel(const uint8_t* data, size_t size)
    {
        Fuzzing::WriteProjectFile("fuzz.mdl", Fuzzing::Text(data, size));
        LoadModel(nullptr, WString(u"fuzz.mdl"), LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vornek::Fuzzing::DropRenderCommands();
    if (const char* seeds = std::getenv("VORNEK_SCENE_RECORD_SEEDS"))
    {
        WriteSeeds(seeds);
        std::exit(0);
    }
    Vornek::Fuzzing::OpenProjectFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t kind = data[0] % 3;
    ++data, --size;
    if (kind == 2)
    {
        ChunkedModel(data, size);
        return 0;
    }
    const auto zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textsize = zero ? size_t(zero - data) : size;
    const std::string text(reinterpret_cast<const char*>(data), textsize);
    const auto block = zero ? BlockStream(zero + 1, size - textsize - 1) : BlockStream(nullptr, 0);
    if (kind == 0)
        EntityRecord(text, block);
    else
        MeshEntry(text, block);
    return 0;
}
