#pragma once

#include <cstdint>
#include <vector>

namespace PluginSDK
{
    class GMFFile;

    // One level of detail of a model node: the 1-based indices of its meshes.
    class GMFLod
    {
    public:
        explicit GMFLod(GMFFile* file) : file(file) {}

        void AddMesh(int32_t index) { meshes.push_back(index); }

        GMFFile* file;
        std::vector<int32_t> meshes;
    };
}
