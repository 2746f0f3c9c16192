// Map: writing a scene file.
#include "scenefile/Map.h"

#include "core/FileOperations.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "image/Texture.h"
#include "io/BufferStream.h"
#include "platform/FileReplacement.h"
#include "scene/Entity.h"
#include "scene/World.h"

namespace Vornek
{
    namespace
    {
        // Pairs a key in the scene document with the number World::GetEnvironmentMap takes for
        // that map.
        struct EnvironmentKey
        {
            const char* key;
            int kind;
        };
        constexpr EnvironmentKey EnvironmentKeys[] = {{"skybox", 0}, {"specularreflection", 2}, {"diffusereflection", 1}};

        std::string Utf8(const WString& text) { return std::string(text.ToUtf8String()); }

        nlohmann::json Triple(const Vec3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }

        // Rewinds first, because a stream that has just been written stands at its end. The read
        // is skipped for an empty stream.
        std::string Contents(Stream& stream)
        {
            std::string bytes(size_t(stream.GetSize()), '\0');
            stream.Seek(0);
            if (!bytes.empty())
                stream.Read(bytes.data(), bytes.size());
            return bytes;
        }
    }

    void Map::WriteWorldSettings(World& world, nlohmann::json& scene)
    {
        scene["ambientlight"] = Triple(world.GetAmbientLight());
        scene["gravity"] = Triple(world.GetGravity());
        scene["iblintensity"] = double(world.GetIblIntensity());
        for (const auto& [key, kind] : EnvironmentKeys)
        {
            const auto texture = world.GetEnvironmentMap(kind);
            // A texture is stored by reference to its file, so one without a path has nothing to
            // record and its key is left out.
            if (!texture || texture->path.empty())
                continue;
            nlohmann::json record = {{"path", Utf8(RelativePath(texture->path, WString()))}};
            if (!texture->packagepath.empty())
                record["package"] = Utf8(RelativePath(texture->packagepath, WString()));
            scene[key] = std::move(record);
        }
    }

    // Fills the "scene" table in order: extras, entities, world settings, navigation meshes. The
    // first entity that fails to save ends the work with false.
    bool Map::WriteScene(nlohmann::json& scenedocument, std::shared_ptr<Stream> data, SaveFlags flags)
    {
        nlohmann::json& scene = scenedocument["scene"];
        if (extras.is_object() && !extras.empty())
            scene["extras"] = extras;
        scene["entities"] = nlohmann::json::array();
        std::shared_ptr<World> world;
        auto self = std::static_pointer_cast<Map>(shared_from_this());
        // The loop runs over a copy of the list, so an entity's Save may change the map's own list
        // without invalidating the iteration.
        for (const auto& entity : std::vector(entities))
        {
            // Only entities without a parent get a record directly in this list.
            if (entity->GetParent())
                continue;
            // A map holds entities, not a world, so the world comes from the first root entity
            // that has one. Without any, no world settings are written.
            if (!world)
                world = entity->GetWorld();
            nlohmann::json record;
            if (!entity->Save(record, data, self, flags))
                return false;
            // The document is looked up again: the entity's writers may have added tables to it.
            scenedocument["scene"]["entities"].push_back(std::move(record));
        }
        if (world)
            WriteWorldSettings(*world, scenedocument["scene"]);
        return WriteNavMeshes(scenedocument["scene"], data);
    }

    // Writes the JSON text, then, if there is binary data, a zero byte and the data block.
    // WriteScene must finish before the text is made, since the entities put their binary data in
    // the block and their records in the document during the same pass.
    bool Map::Save(std::shared_ptr<Stream> stream, SaveFlags flags)
    {
        if (!stream)
            return false;
        const auto data = CreateBufferStream();
        document = nullptr;
        savedmaterials.clear();
        savedcolliders.clear();
        savedmeshes.clear();
        if (!WriteScene(document, data, flags))
            return false;
        // The base comes from the map's current path, which is why the file overload sets path
        // before calling this one.
        document["scene"]["base"] = Utf8(RelativePath(path, WString()));
        std::string text;
        // The JSON library throws when a string is not valid UTF-8. Nothing has been written to
        // the stream at this point, so a failure here leaves it untouched.
        try
        {
            text = document.dump(1, '\t');
        }
        catch (const nlohmann::json::exception& error)
        {
            Print("Error: " + String(error.what()));
            return false;
        }
        stream->WriteString(String(text), false);
        if (data->GetSize() > 0)
        {
            // The zero byte marks where the text ends. JSON escapes control characters, so the
            // text cannot contain one itself.
            stream->WriteByte(0);
            data->Align(4);
            const std::string block = Contents(*data);
            stream->Write(block.data(), block.size());
        }
        // The tables gathered during the save replace the map's own only after success; the
        // earlier returns leave materials, colliders and meshes as they were.
        materials = savedmaterials;
        colliders = savedcolliders;
        meshes = savedmeshes;
        return true;
    }

    // Wraps the stream overload with path handling and file replacement. SAVE_QUIET silences the
    // progress line but not the errors printed here. The side file is deleted only if its name
    // differs from the target, so saving to a name that itself ends in .bin does not delete the
    // new scene.
    bool Map::Save(const WString& file, SaveFlags flags)
    {
        const WString absolute = RealPath(file);
        if ((flags & SAVE_QUIET) == 0)
            Print("Saving map \"" + RelativePath(absolute, WString()) + "\"...");
        // The path changes before the save because the document's base is derived from it, so each
        // failing exit below must put the previous one back.
        const WString previous = path;
        path = absolute;
        // The whole file is made in memory and put in place only when complete, so a failed or interrupted save
        // leaves the old file as it was.
        const auto bytes = CreateBufferStream();
        if (!Save(bytes, flags))
        {
            path = previous;
            Print("Error: Failed to save scene.");
            return false;
        }
        Platform::FileReplacement replacement(Core::NativePath(absolute));
        if (!replacement.IsOpen())
        {
            path = previous;
            return false;
        }
        const std::string contents = Contents(*bytes);
        // The new contents take the target's place at Commit, so a failed Write must skip it; the
        // short-circuit sees to that.
        if (!replacement.Write(contents.data(), contents.size()) || !replacement.Commit())
        {
            path = previous;
            Print("Error: Failed to save scene.");
            return false;
        }
        // The side file of an older arrangement of the data goes only once the new scene is in place.
        if (const WString side = StripExt(absolute) + u".bin"; side != absolute)
            DeleteFile(side);
        return true;
    }
}
