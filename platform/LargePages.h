#pragma once

#include <cstddef>

namespace Vornek::Platform
{
    // Asks the system to back a large block, not yet written, with large pages: a block of many megabytes then
    // costs a few page faults when first written instead of thousands. Blocks under a few megabytes are left as
    // they are; where the system has no such pages nothing changes.
    void PreferLargePages(const void* data, size_t bytes);
}
