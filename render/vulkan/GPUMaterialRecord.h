#pragma once

#include <cstdint>

namespace Vornek::Render
{
    // The 544-byte record of one material as the shaders read it from the material buffer, at index x 544.
    struct GPUMaterialRecord
    {
        float color[4] = {1, 1, 1, 1};
        float emission[3] = {0, 0, 0};
        // 2 transparent; 4 the normal map has two channels.
        uint32_t flags = 0;
        float specular[4] = {1, 1, 1, 1};
        float parametera[2] = {0, 0};
        int32_t parameterb = 0;
        float parameterc = 0;
        float parameterd[4] = {0, 0, 0, 0};
        float metalness = 0;
        float roughness = 1;
        uint32_t reserved0 = 0;
        float parametere = 1;
        float parameterf[3] = {1, 1, 1};
        uint32_t reserved1 = 0;
        float refractionindex = 1.5f;
        float refractionamount = 0.1f;
        float displacement[2] = {0.05f, -0.025f};
        // The bindless slot of each texture slot's texture, -1 for none.
        int32_t textures[32];
        // Scale x, scale y, scroll x, scroll y of texture slots 0 to 15.
        float transforms[16][4];
        float parameterblock[3] = {0, 0, 0};
        int32_t parameterblockint = 0;
        // Width and height of the first texture present, in slot order.
        int32_t texturesize[2] = {0, 0};
        uint32_t zero[2] = {0, 0};

        GPUMaterialRecord()
        {
            for (int32_t& slot : textures)
                slot = -1;
            for (auto& transform : transforms)
            {
                transform[0] = transform[1] = 1;
                transform[2] = transform[3] = 0;
            }
        }
    };
    static_assert(sizeof(GPUMaterialRecord) == 544);
}
