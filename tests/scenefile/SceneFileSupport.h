/*
 * Gives scene file tests a fixture with a world and a temporary folder, and helpers that carry
 * scene bytes between files, streams, strings and JSON. A test saves to a path or stream, fetches
 * the result with FileBytes or StreamBytes and passes it to DocumentOf to look at the records;
 * StreamOf goes the other way and turns text into a stream to load. The fixture owns every world
 * made by NewWorld until TearDown.
 */
#pragma once

#include "../support/RecordingRenderThread.h"
#include "../support/TempFolder.h"
#include "../scene/MeshTestSupport.h"

#include "core/Print.h"
#include "image/Material.h"
#include "io/BufferStream.h"
#include "physics/Collider.h"
#include "physics/PhysicsThreadManager.h"
#include "physics/navigation/NavMesh.h"
#include "scene/Brush.h"
#include "scene/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/Entity.h"
#include "scene/ModelBase.h"
#include "scene/ModelExport.h"
#include "scene/ModelPrimitives.h"
#include "scene/Model.h"
#include "scene/Pivot.h"
#include "scene/PointLight.h"
#include "scene/SpotLight.h"
#include "scene/Terrain.h"
#include "scene/World.h"
#include "scenefile/Map.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    // Whether one of the lines begins with the text.
    inline bool HasLine(const PrintedLines& printed, const std::string& start)
    {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        for (const auto& line : printed.lines)
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }

    // A file that cannot be opened gives an empty string, not an error.
    inline std::string FileBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    inline void WriteBytes(const std::string& path, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the function returns.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    inline std::shared_ptr<Stream> StreamOf(const std::string& bytes)
    {
        auto stream = CreateBufferStream();
        stream->Write(bytes.data(), bytes.size());
        // Writing leaves the position at the end; a load has to begin at the first byte.
        stream->Seek(0);
        return stream;
    }

    // Returns the whole content wherever the position was, and leaves the position at the end.
    inline std::string StreamBytes(const std::shared_ptr<Stream>& stream)
    {
        std::string bytes(size_t(stream->GetSize()), '\0');
        stream->Seek(0);
        if (!bytes.empty())
            stream->Read(bytes.data(), bytes.size());
        return bytes;
    }

    // The JSON text of a scene file (up to its first zero byte).
    inline nlohmann::json DocumentOf(const std::string& bytes)
    {
        // Without a zero byte find gives npos and substr takes everything. Text that is not JSON
        // throws and fails the test.
        return nlohmann::json::parse(bytes.substr(0, bytes.find('\0')));
    }

    // A real world (physics run inline) and a private folder per test.
    class SceneFileTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            world = NewWorld();
        }

        void TearDown() override
        {
            // The first world is held by the list and by the member, so both must let go before
            // render.Run.
            worlds.clear();
            world.reset();
            render.Run();
        }

        std::shared_ptr<World> NewWorld()
        {
            auto made = CreateWorld();
            made->physicsthreads->SetInline(true);
            // Keeps the world alive for callers that pass NewWorld() straight to LoadMap and hold
            // no pointer themselves.
            worlds.push_back(made);
            return made;
        }

        std::string Path(const std::string& name) const { return folder.Path(name); }
        static WString Wide(const std::string& text) { return WString::FromUtf8Lossy(text); }

        // Declared first, so it is destroyed after the folder and the worlds.
        RecordingRenderThread render;
        TempFolder folder;
        std::shared_ptr<World> world;
        std::vector<std::shared_ptr<World>> worlds;
    };
}
