#pragma once

// Reads one value of the registry Steam keeps, named by one path of root key, subkeys and value separated by "\"
// ("HKEY_CURRENT_USER\Software\Valve\Steam\SteamPath"). On Linux the values live in Steam's registry file; key
// and value names are matched ignoring letter case, root names exactly. Nothing is ever written or printed; on
// false the output is left unchanged.

#include "core/WString.h"

#include <cstdint>

namespace Vornek::Client
{
    // A text value of at most 2048 UTF-16 units.
    bool ReadRegistryString(WString path, WString& value);
    // A value written as a 32-bit number (decimal, or hexadecimal after "0x"); unsigned values above 2^31 - 1
    // wrap to negative, as their four bytes would.
    bool ReadRegistryInt(WString path, int& value);
    bool ReadRegistryInt64(WString path, int64_t& value);
}
