// The surface vertex stages made to write no clip distances (for a device without them): the capability and the
// stores go, the module stays valid SPIR-V for Vulkan 1.3 (checked by the validator the build runs), and code that
// writes none comes back as it was.

#include "../support/TempFolder.h"

#include "platform/ChildProcess.h"
#include "render/vulkan/SpirvClipDistances.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Vornek;

namespace
{
    std::vector<uint32_t> ReadWords(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }

    // The module's stores (OpStore), counted by walking its instructions here.
    int CountStores(const std::vector<uint32_t>& words)
    {
        int stores = 0;
        for (size_t at = 5; at < words.size() && (words[at] >> 16) > 0; at += words[at] >> 16)
            stores += (words[at] & 0xffffu) == 62 ? 1 : 0;
        return stores;
    }
}

TEST(SpirvClipDistances, TheSurfaceStagesLoseTheirClipDistancesAndStayValid)
{
    const Testing::TempFolder folder;
    for (const char* name : {"Surface.vert.spv", "SurfaceSkinned.vert.spv", "Terrain.vert.spv"})
    {
        SCOPED_TRACE(name);
        const auto words = ReadWords(std::filesystem::path(VORNEK_DATA_DIR) / "Shaders" / name);
        ASSERT_GT(words.size(), 5u);
        ASSERT_TRUE(Render::WritesClipDistances(words));
        const auto stripped = Render::StripClipDistances(words);
        EXPECT_FALSE(Render::WritesClipDistances(stripped));
        // The four stores of the distances go, nothing else.
        EXPECT_EQ(CountStores(words) - CountStores(stripped), 4);
        const std::filesystem::path out = std::filesystem::path(folder.Path()) / name;
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(stripped.data()), std::streamsize(stripped.size() * 4));
        const auto checked = Platform::RunChild({SPIRV_VAL_PROGRAM, "--target-env", "vulkan1.3", out.string()});
        EXPECT_TRUE(checked.started);
        EXPECT_EQ(checked.exitCode, 0);
    }
    const auto shadow = ReadWords(std::filesystem::path(VORNEK_DATA_DIR) / "Shaders" / "Shadow.vert.spv");
    EXPECT_FALSE(Render::WritesClipDistances(shadow));
    EXPECT_EQ(Render::StripClipDistances(shadow), shadow);
}
