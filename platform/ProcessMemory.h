#pragma once

#include <cstdint>

namespace Vornek::Platform
{
    // The bytes of the process's memory that are resident (its working set); 0 when the system does not say.
    uint64_t GetResidentMemory();
}
