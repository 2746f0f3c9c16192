// libFuzzer target: texture records as a plug-in's LoadTexture hands them over (a GTF2 header and one entry per
// level and face, each naming its bytes by address). The record is taken from the input with every nonzero address
// made to point at bytes of the entry's size, as a plug-in's would: the simulated plug-in never claims more than it
// gives. An entry claiming more than the target will hold (or a negative size) gets no bytes at all, its address
// made 0, which the reader must refuse. Any record gives an image or none; an image holds exactly the bytes its size
// and format take, and nothing may crash, overrun or leak.

#include "tests/support/FuzzTarget.h"

#include "assets/Plugin.h"
#include "assets/PluginSDK/GMFTexture.h"
#include "image/Pixmap.h"
#include "image/TextureFormat.h"

#include <cstdlib>
#include <vector>

namespace
{
    using namespace Vornek;

    constexpr int32_t LargestLevelBytes = 1 << 20;

    // The record with its addresses made real, and the blocks they point at.
    struct PluginRecord
    {
        std::string bytes;
        std::vector<std::vector<uint8_t>> levels;
    };

    PluginRecord RecordOf(const std::string& input)
    {
        PluginRecord record{input, {}};
        const size_t header = sizeof(PluginSDK::GMFTextureHeader), entry = sizeof(PluginSDK::GMFMipmap);
        for (size_t at = header; at + entry <= record.bytes.size(); at += entry)
        {
            PluginSDK::GMFMipmap mipmap;
            std::memcpy(&mipmap, record.bytes.data() + at, entry);
            if (mipmap.data == 0)
                continue;
            if (mipmap.size < 0 || mipmap.size > LargestLevelBytes)
                mipmap.data = 0;
            else
                mipmap.data = reinterpret_cast<uint64_t>(record.levels.emplace_back(size_t(mipmap.size), uint8_t(7)).data());
            std::memcpy(record.bytes.data() + at, &mipmap, entry);
        }
        return record;
    }
}

void Vornek::Fuzzing::PrepareTarget()
{
    DropRenderCommands();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    PluginRecord record = RecordOf(input.Text());
    const auto plugin = std::make_shared<Plugin>();
    const struct
    {
        int level, face, minimumSize;
    } asks[] = {{0, 0, 0}, {1, 0, 0}, {0, 5, 0}, {0, 0, 4}};
    for (const auto& ask : asks)
    {
        const auto stream = CreateBufferStream(CreateStaticBuffer(record.bytes.data(), record.bytes.size()));
        const auto image = plugin->ReadTexture(stream, ask.level, ask.face, 0, ask.minimumSize);
        if (image && image->pixels->GetSize() != GetTextureDataSize(image->size.x, image->size.y, 1, image->format))
            std::abort();
    }
}
