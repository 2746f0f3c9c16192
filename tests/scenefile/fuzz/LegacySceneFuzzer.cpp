// libFuzzer target: scene files of the earlier binary format, imported as a scene (even sizes) or as a prefab (odd
// sizes), without a world. Any bytes load or fail with an error line; nothing may crash, throw, hang, overrun or
// leak, and no count may size memory beyond the bytes that follow it. With VORNEK_LEGACY_SEEDS set to a folder the
// program writes its seed files there (the files of the importer's tests) and ends.

#include "../LegacyWriter.h"
#include "tests/support/FuzzFolder.h"

#include "core/FileQueries.h"
#include "core/Stream.h"
#include "scenefile/LegacyScene.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
    using namespace Vornek;
    using namespace Vornek::Testing;

    LegacyRecord Record(int code, int id, const std::string& name, std::string payload = {})
    {
        LegacyRecord record;
        record.code = code;
        record.id = id;
        record.name = name;
        record.payload = std::move(payload);
        return record;
    }

    std::string Scene(int version)
    {
        LegacyWriter writer(version);
        LegacyRecord base = Record(1, 1, "base");
        base.position[1] = 2;
        base.scripts = {{"Scripts/Objects/door.lua", {{"speed", 3}}}};
        base.outputs = {2, 40};
        LegacyRecord lamp = Record(6, 2, "lamp", writer.Light(12));
        LegacyRecord spot = Record(5, 3, "spot", writer.Light(20, 40, 30, true));
        LegacyRecord prefabkid;
        prefabkid.id = 4;
        prefabkid.reference = true;
        base.children = {lamp, spot, prefabkid, Record(18, 5, "", std::string(16, '\0'))};
        LegacyRecord group = Record(1, 6, "group");
        group.collapse = 1;
        group.children = {Record(3, 7, "eye", writer.Camera(70)), Record(31, 8, "probe", writer.Probe(2, 9))};
        writer.records = {base, group, Record(2, 9, "model", writer.Model("missing.mdl")),
                          Record(13, 10, "wall", writer.BoxBrush(0.5f, "wall.mat", "caulk.mat")),
                          Record(13, 11, "floor", writer.BoxBrush(2.0f, "floor.mat"))};
        writer.settings.listed = {"one"};
        writer.settings.sky = "sky.mat";
        if (version >= 17)
        {
            LegacyTerrain& terrain = writer.terrain;
            terrain.n = 64;
            terrain.heights.assign(64 * 64, 0);
            for (size_t i = 0; i < terrain.heights.size(); i += 7)
                terrain.heights[i] = uint16_t(i * 13);
            terrain.layers[0].textures[0] = "grass.dds";
            terrain.layers[1].textures[0] = "rock.dds";
            terrain.layers[1].slope[2] = 5;
            terrain.alpha[0].assign(64 * 64 * 4, 3);
        }
        return writer.File();
    }

    void WriteSeeds(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        for (int version : {3, 9, 10, 16, 17, 18, 21, 24, 25, 26, 31, 35, 40, 42, 43})
            std::ofstream(folder / ("v" + std::to_string(version) + ".map"), std::ios::binary) << Scene(version);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = std::getenv("VORNEK_LEGACY_SEEDS"))
    {
        WriteSeeds(seeds);
        std::exit(0);
    }
    Fuzzing::OpenProjectFolder();
    Fuzzing::DropRenderCommands();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = Fuzzing::ProjectFolder() / "fuzz.map";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const auto stream = ReadFile(WString(file.string()));
    if (!stream)
        std::abort();
    auto scene = std::make_shared<LegacyScene>();
    scene->prefab = (size & 1) != 0;
    scene->Load(stream, nullptr, LOAD_DEFAULT, String(file.string()));
    if (scene->stream)
        std::abort();
    return 0;
}
