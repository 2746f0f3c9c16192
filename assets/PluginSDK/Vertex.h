#pragma once

#include <cstdint>

namespace PluginSDK
{
    // The 116-byte vertex record shared by plug-ins, GMF2 mesh chunks and the engine's meshes, stored as in memory.
    struct Vertex
    {
        float position[3] = {0, 0, 0};
        float color[4] = {1, 1, 1, 1};
        float texcoords[4] = {0, 0, 0, 0};
        float normal[3] = {0, 0, 0};
        float displacement = 127.0f;
        float tangent[3] = {0, 0, 0};
        float bitangent[3] = {0, 0, 0};
        float boneweights[4] = {0, 0, 0, 0};
        uint8_t boneindices[4] = {0, 0, 0, 0};
        float extra[3] = {0, 0, 0};
    };
    static_assert(sizeof(Vertex) == 116);
}
