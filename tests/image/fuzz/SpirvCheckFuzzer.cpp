// libFuzzer target: the SPIR-V check every shader module passes before its code may reach the driver. Any bytes are
// accepted for a stage or refused with a reason; nothing may read outside them.

#include "image/SpirvCheck.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the stage (-1 for any); the rest is the module, copied so that it is exactly as long
    // as the check is told.
    if (size == 0)
        return 0;
    const int stage = int(data[0] % 7) - 1;
    const std::vector<uint8_t> module(data + 1, data + size);
    const std::string fault = Vornek::CheckSpirvModule(module.data(), module.size(), stage);
    if (fault.empty() && (module.size() % 4 != 0 || module.size() < 20))
        std::abort();
    return 0;
}
