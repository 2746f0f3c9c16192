// libFuzzer target: the scene records the engine reads from files. The first byte picks the reader: an entity
// object (with its kids) or a mesh entry, each a JSON text followed by a zero byte and its data block; or a model file
// of the earlier chunked format. Any bytes load or fail; nothing may crash, throw, overrun or leak, and no count may
// size memory beyond the bytes that follow it. What loads saves and loads again to the same record.

#include "tests/support/FuzzFolder.h"

#include "io/BufferStream.h"
#include "scene/Mesh.h"
#include "scene/ModelBase.h"
#include "scene/Model.h"
#include "scene/Pivot.h"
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

    std::string Saved(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Map>& scene)
    {
        nlohmann::json object = nlohmann::json::object();
        if (!entity->Save(object, CreateBufferStream(), scene, 0))
            std::abort();
        return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    // What a record loads saves to a record that loads and saves the same again (the first save may drop what a
    // file can hold but the entity cannot, such as a NaN colour).
    void EntityRecord(const std::string& text, const std::shared_ptr<BufferStream>& block)
    {
        nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
        if (record.is_discarded() || !record.is_object())
            return;
        auto scene = CreateMap();
        const auto entity = LoadEntity(nullptr, record, block, scene, LoadFlags(SkipScripts));
        if (!entity)
            return;
        nlohmann::json first = nlohmann::json::parse(Saved(entity, scene));
        const auto again = LoadEntity(nullptr, first, block, scene, LoadFlags(SkipScripts));
        if (!again)
            std::abort();
        const std::string second = Saved(again, scene);
        nlohmann::json reread = nlohmann::json::parse(second);
        const auto third = LoadEntity(nullptr, reread, block, scene, LoadFlags(SkipScripts));
        if (!third || Saved(third, scene) != second)
            std::abort();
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
        if (!copy->Load(first, saved, map) || copy->vertices.size() != mesh->vertices.size() ||
            copy->indices != mesh->indices ||
            (!mesh->vertices.empty() &&
             std::memcmp(copy->vertices.data(), mesh->vertices.data(), mesh->vertices.size() * sizeof(Vertex)) != 0))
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
    Vornek::Fuzzing::OpenProjectFolder();
    Vornek::Fuzzing::DropRenderCommands();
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
