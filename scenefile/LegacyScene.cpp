/*
 * Drives the import: Load sets up the reader, ReadScene walks the sections, and the finishing
 * steps then work on the entities made. The string table is read before the records because
 * ReadStringReference looks its texts up by index. Settings have no offset of their own and are
 * found right behind the textures, whereas the entity section is reached by an absolute seek.
 * Exceptions thrown on the way end in Load's catch, which turns them into a false result.
 */
#include "scenefile/LegacyScene.h"

#include "core/Print.h"
#include "core/Stream.h"
#include "scene/Brush.h"
#include "scene/Entity.h"
#include "scenefile/LegacyPaths.h"
#include "scenefile/LegacyReader.h"

#include <exception>

namespace Vornek
{
    namespace
    {
        // With this bit set, Load leaves the brushes unmerged.
        constexpr LoadFlags SkipStatic = LoadFlags(0x100000);
    }

    // Defined here, where LegacyReader is a complete type, because the unique_ptr member needs
    // that to destroy it.
    LegacyScene::LegacyScene() = default;
    LegacyScene::~LegacyScene() = default;

    bool LegacyScene::Load(std::shared_ptr<Stream> source, std::shared_ptr<World> world, LoadFlags flags,
                           const String&)
    {
        stream = std::move(source);
        if (!stream)
            return false;
        path = stream->path;
        bool result = false;
        try
        {
            reader = std::make_unique<LegacyReader>(stream);
            limit = reader->Size();
            result = ReadScene(flags, world);
            Collapse();
            if ((flags & SkipStatic) == 0 && !prefab)
                MergeBrushes();
            FinishModels();
        }
        catch (const std::exception& failure)
        {
            Print("Error: Failed to load scene \"" + path.ToUtf8String() + "\": " + failure.what());
            result = false;
        }
        // Reached after success and after a caught failure alike. `states` is left filled, so
        // StateOf can still answer once Load has returned.
        brushes.clear();
        mergemodels.clear();
        caulkfaces.clear();
        reported.clear();
        // The block positions are only needed while reading; kept, they would hold every entity alive.
        scriptblocks.clear();
        connectionblocks.clear();
        // The reader shares ownership of the stream, so it is dropped before the stream is closed
        // and released.
        reader.reset();
        stream->Close();
        stream.reset();
        return result;
    }

    LegacyScene::Header LegacyScene::ReadHeader()
    {
        // The field order is fixed, and ignored ints are still read to keep later ones aligned:
        // three ints before version 17, five from 17 and six from 28. Offsets are widened with
        // their sign, so a negative one reaches Seek and is refused there.
        Header header;
        header.strings = reader->Int();
        header.entities = reader->Int();
        header.textures = reader->Int();
        if (version >= 17)
        {
            header.terrain = reader->Int();
            reader->Int();
        }
        if (version >= 28)
            reader->Int();
        return header;
    }

    bool LegacyScene::ReadScene(LoadFlags flags, std::shared_ptr<World> world)
    {
        // Testing the length first lets a file shorter than 4 bytes get the identifier message
        // instead of an exception.
        if (reader->Left() < 4 || reader->Text(4) != "SCEN")
        {
            Print("Error: Scene file identifier not found.");
            return false;
        }
        version = reader->Int();
        if (version < 3 || version > 43)
        {
            Print("Error: Scene file version " + std::to_string(version) +
                  " not supported.  Update this project in the project manager to get the latest executable, or "
                  "recompile your game.");
            return false;
        }
        const Header header = ReadHeader();
        ReadStringTable(header.strings);
        if (!prefab)
        {
            // ReadSettings does not seek, so it depends on SkipTextures leaving the position
            // exactly behind the texture section.
            SkipTextures(header.textures);
            if (version >= 16)
                ReadSettings(world);
        }
        reader->Seek(header.entities);
        // A record takes at least its class code, id, ignored int, reference flag and child count.
        const int32_t count = reader->Count(20);
        for (int32_t i = 0; i < count; ++i)
            ReadEntity(nullptr, i, 0, world);
        if ((flags & LOAD_SKIP_SCRIPTS) == 0)
        {
            ReadScripts();
            if (!prefab && version >= 4)
                ReadConnections();
        }
        if (version >= 17 && !prefab)
            ReadTerrain(header.terrain, world);
        return true;
    }

    void LegacyScene::ReadStringTable(int64_t offset)
    {
        reader->Seek(offset);
        // Each string takes at least its terminating zero, hence a minimum of 1 byte per item.
        const int32_t count = reader->Count(1);
        for (int32_t i = 0; i < count; ++i)
            strings[i] = reader->Text();
    }

    void LegacyScene::SkipTextures(int64_t offset)
    {
        reader->Seek(offset);
        const int32_t size = reader->Int();
        const int32_t count = reader->Int();
        if (count < 0)
            throw LegacyFormatError("Negative texture count.");
        if (count == 0)
            return;
        if (size < 1)
            throw LegacyFormatError("Texture size below 1.");
        // Sums a square mip chain at 4 bytes per texel, halving the side down to 1. A size of 4
        // gives 64 + 16 + 4 = 84 bytes, so each entry skips 168.
        uint64_t chain = 0;
        for (uint64_t side = uint64_t(size);; side /= 2)
        {
            chain += side * side * 4;
            if (side == 1)
                break;
        }
        // Two chains per entry; checked by division so that nothing overflows.
        if (chain > reader->Left() / 2 || uint64_t(count) > reader->Left() / (chain * 2))
            throw LegacyFormatError("Texture section exceeds the file.");
        reader->Skip(uint64_t(count) * chain * 2);
    }

    String LegacyScene::ReadStringReference()
    {
        const int32_t index = reader->Int();
        if (index == -1)
            return String();
        const auto found = strings.find(index);
        if (found == strings.end())
            throw LegacyFormatError("String index out of range.");
        return found->second;
    }

    std::shared_ptr<Entity> LegacyScene::ReadEntityReference()
    {
        const auto found = entityids.find(reader->Int());
        return found == entityids.end() ? nullptr : found->second.lock();
    }

    std::shared_ptr<Entity> LegacyScene::FindEntity(const String& name)
    {
        const WString wanted = LegacyText(name);
        for (const auto& entity : entities)
            if (entity && entity->name == wanted)
                return entity;
        return nullptr;
    }

    void LegacyScene::CollectBrushes(BrushSet& out, std::shared_ptr<Entity> entity)
    {
        if (!entity)
            return;
        if (auto brush = std::dynamic_pointer_cast<Brush>(entity))
            out.insert(brush);
        for (const auto& kid : entity->kids)
            CollectBrushes(out, kid);
    }

    const LegacyRecordState* LegacyScene::StateOf(const std::shared_ptr<Entity>& entity) const
    {
        // Keys are weak pointers ordered by owner, so the map keeps no entity alive and its order
        // holds after one expires.
        const auto found = states.find(entity);
        return found == states.end() ? nullptr : &found->second;
    }

    void LegacyScene::Collapse()
    {
        // Rebuilds the list without the collapsed entities, keeping the order of the rest. Parents
        // come before children, so nested collapses resolve in one pass: with P > A > B > C and
        // both A and B collapsing, B first moves to P, then C moves from B to P.
        std::vector<std::shared_ptr<Entity>> kept;
        for (const auto& entity : entities)
        {
            const LegacyRecordState* state = StateOf(entity);
            if (!state || !state->collapse)
            {
                kept.push_back(entity);
                continue;
            }
            const auto parent = entity->GetParent();
            // A copy is needed because SetParent changes the entity's own kids while the loop
            // runs.
            const std::vector<std::shared_ptr<Entity>> kids = entity->kids;
            for (const auto& kid : kids)
                kid->SetParent(parent, true);
            // The root may not keep pointing at an entity that leaves the list.
            if (root == entity)
                root.reset();
        }
        entities = std::move(kept);
    }
}
