/*
 * Steps through the script and connection blocks of legacy entities, using one shared reader and a
 * block offset kept per entity. ReadScripts jumps to an entity's script block, keeps the script
 * path as a property and notes where the reader ends up; ReadConnections starts from that
 * position, so it has to run second. The Skip methods read fields in file order only to move the
 * reader along, so they must consume exactly what the file's version holds.
 */
#include "scenefile/LegacyScene.h"

#include "scene/Brush.h"
#include "scenefile/LegacyReader.h"

namespace Vornek
{
    namespace
    {
        // Scripts once kept in an "Objects" folder live in "Components"; the folder's first letter keeps its case.
        String MovedScriptPath(const String& stored)
        {
            // Leaving out the first letter lets one pattern serve both cases:
            // "Scripts/Objects/Door.lua" becomes "Scripts/Components/Door.lua". Slashes and
            // backslashes stay as stored, while a lower-case "objects" still turns into a
            // capitalised "Components".
            return stored.Replace("cripts/Objects/", "cripts/Components/")
                .Replace("cripts\\Objects\\", "cripts\\Components\\")
                .Replace("cripts/objects/", "cripts/Components/")
                .Replace("cripts\\objects\\", "cripts\\Components\\");
        }
    }

    // A script's stored properties: a name, then a text or a number.
    void LegacyScene::SkipScriptProperties()
    {
        const int32_t properties = reader->Count(12);
        for (int32_t p = 0; p < properties; ++p)
        {
            ReadStringReference();
            // Zero marks a text value and other numbers a numeric one. The value is read in both
            // cases, or the next property would start in the wrong place.
            if (reader->Int() == 0)
                ReadStringReference();
            else
                reader->Int();
        }
    }

    void LegacyScene::SkipScriptBlock()
    {
        const int32_t count = reader->Count(8);
        for (int32_t i = 0; i < count; ++i)
        {
            if (version >= 24)
                reader->Skip(8);
            ReadStringReference();
            SkipScriptProperties();
        }
    }

    void LegacyScene::SkipConnectionBlock()
    {
        reader->Skip(12);
        const int32_t outputs = reader->Count(24);
        for (int32_t i = 0; i < outputs; ++i)
        {
            ReadStringReference();
            ReadStringReference();
            ReadEntityReference();
            ReadStringReference();
            ReadStringReference();
            const int32_t arguments = reader->Count(12);
            for (int32_t a = 0; a < arguments; ++a)
            {
                ReadEntityReference();
                ReadStringReference();
                ReadStringReference();
            }
        }
    }

    void LegacyScene::SkipInlineProperties()
    {
        SkipScriptBlock();
        if (version >= 4)
            SkipConnectionBlock();
    }

    void LegacyScene::ReadScripts()
    {
        for (const auto& entity : entities)
        {
            const auto block = scriptblocks.find(entity);
            if (block == scriptblocks.end())
                continue;
            const LegacyRecordState* state = StateOf(entity);
            // Prefab entities in files before version 31 get no script here, and this pass records
            // no connection position for them either.
            if (state && state->prefab && version < 31)
                continue;
            reader->Seek(block->second);
            const int32_t count = reader->Count(8);
            for (int32_t i = 0; i < count; ++i)
            {
                if (version >= 24)
                    reader->Skip(8);
                // Every script of the entity writes the same key, so with several scripts the last
                // path stays.
                entity->properties["script"] = std::string(MovedScriptPath(ReadStringReference()));
                if (std::dynamic_pointer_cast<Brush>(entity))
                    states[entity].merge = false;
                SkipScriptProperties();
            }
            connectionblocks[entity] = int64_t(reader->Position());
        }
    }

    void LegacyScene::ReadConnections()
    {
        for (const auto& entity : entities)
        {
            const auto block = connectionblocks.find(entity);
            if (block == connectionblocks.end())
                continue;
            reader->Seek(block->second);
            SkipConnectionBlock();
        }
    }
}
