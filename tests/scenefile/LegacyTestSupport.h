/*
 * Writes a scene file to a temporary folder, opens it as a stream and loads it into a fresh
 * LegacyScene. Tests then inspect the returned scene, its loaded flag and the lines held in
 * printed.
 */
#pragma once

#include "LegacyWriter.h"

#include "../scene/MeshTestSupport.h"
#include "../support/TempFolder.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "scenefile/LegacyScene.h"

#include <gmock/gmock.h>

namespace Vornek::Testing
{
    // Imports earlier-format files written into a private folder, into the test's world (or none).
    class LegacyImportTest : public SceneTest
    {
    protected:
        // The scene pointer is set even when loading fails, so check loaded before relying on the
        // contents.
        struct Import
        {
            std::shared_ptr<LegacyScene> scene;
            bool loaded = false;
        };

        Import Load(const std::string& bytes, LoadFlags flags = LOAD_DEFAULT, bool inworld = true,
                    const std::string& name = "scene.map")
        {
            const std::string file = folder.Write(name, bytes);
            Import result;
            result.scene = std::make_shared<LegacyScene>();
            // The file name decides: "a.pfb" counts as a prefab, while a bare ".pfb" has just four
            // characters and does not.
            result.scene->prefab = name.size() > 4 && name.substr(name.size() - 4) == ".pfb";
            const auto stream = ReadFile(WString(file));
            if (!stream)
            {
                ADD_FAILURE() << "cannot open " << file;
                return result;
            }
            result.loaded = result.scene->Load(stream, inworld ? world : nullptr, flags, String(file));
            return result;
        }

        // The writer is not const because File adds the texts it meets to the string table.
        Import Load(LegacyWriter& writer, LoadFlags flags = LOAD_DEFAULT, bool inworld = true)
        {
            return Load(writer.File(), flags, inworld);
        }

        static std::shared_ptr<Entity> Named(const LegacyScene& scene, const std::u16string& name)
        {
            for (const auto& entity : scene.entities)
                if (entity->name == WString(name))
                    return entity;
            return nullptr;
        }

        bool PrintedError() const
        {
            // rfind with position 0 matches at the start of the line alone, so "Error: " further
            // in does not count.
            for (const std::string& line : printed.lines)
                if (line.rfind("Error: ", 0) == 0)
                    return true;
            return false;
        }

        TempFolder folder;
        PrintedLines printed;
    };
}
