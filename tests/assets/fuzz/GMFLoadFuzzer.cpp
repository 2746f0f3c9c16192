// libFuzzer target: GMF2 blocks. Whatever the bytes, loading either succeeds or throws one of the reader's
// exceptions; and a block that loads saves to bytes that load and save again to the very same bytes.

#include "assets/PluginSDK/GMFFile.h"
#include "assets/PluginSDK/MemReader.h"
#include "assets/PluginSDK/MemWriter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    std::vector<uint8_t> Saved(PluginSDK::GMFFile& file)
    {
        PluginSDK::MemWriter writer;
        file.Save(writer);
        const auto* data = static_cast<const uint8_t*>(writer.GetData());
        return std::vector<uint8_t>(data, data + writer.GetSize());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PluginSDK::GMFFile file;
    PluginSDK::MemReader reader(data, size);
    try
    {
        if (!file.Load(reader))
            return 0;
    }
    catch (const char*)
    {
        return 0;
    }
    const std::vector<uint8_t> first = Saved(file);
    PluginSDK::GMFFile again;
    PluginSDK::MemReader second(first.data(), first.size());
    if (!again.Load(second) || Saved(again) != first)
        std::abort();
    return 0;
}
