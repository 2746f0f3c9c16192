#pragma once

#include "core/WString.h"

namespace Vornek
{
    // What the earlier-format importer keeps about an entity it made beside the entity itself: where the record sat
    // among its parent's child records, whether it came from a prefab (with the prefab file for an instance's top
    // entity), and the record's collapse and merge settings.
    struct LegacyRecordState
    {
        int siblingindex = 0;
        bool prefab = false;
        WString prefabpath;
        bool collapse = false;
        // Brushes only: the brush may be merged into the scene's static models.
        bool merge = true;
    };
}
