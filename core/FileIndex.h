#pragma once

#include "core/WString.h"

namespace Vornek
{
    // The full path of a file of that name anywhere under the current folder (disk and packages), matched without
    // regard to ASCII letter case (a file of exactly that name preferred), from an index built on first use and
    // rebuilt when the current folder changes; empty when there is none. Folders reached twice through links are
    // walked once.
    WString FindFile(const WString& name);
    // Builds the index for the current folder again; always true.
    bool RebuildFileIndex();
    void ClearFileIndex();
}
