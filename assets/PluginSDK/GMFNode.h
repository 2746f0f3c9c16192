#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PluginSDK
{
    class GMFFile;
    class GMFLod;

    // A node of a GMF2 block's tree. Kind 1 is a model node with levels of detail; kind 0 has no geometry.
    class GMFNode
    {
    public:
        // Flag bits: which transform fields were set.
        enum : int32_t
        {
            HasPosition = 1,
            HasRotation = 2,
            HasQuaternion = 4,
            HasScale = 8,
            HasMatrix = 16,
        };

        // Appends itself to the file's nodes; its index is then the new count (1-based).
        GMFNode(GMFFile* file, int32_t kind);
        GMFNode(const GMFNode&) = delete;
        GMFNode& operator=(const GMFNode&) = delete;
        ~GMFNode();

        // The parent's index, or 0 for a root node.
        void SetParent(const GMFNode* node);
        void SetPosition(double x, double y, double z);
        // Euler angles in degrees.
        void SetRotation(float x, float y, float z);
        void SetRotation(float x, float y, float z, float w);
        void SetScale(double x, double y, double z);
        // A 4 × 4 matrix, row by row.
        void SetMatrix(const float* rows);
        void SetMatrix(const double* rows);
        void SetColor(float r, float g, float b, float a);
        // A new, empty level; null for nodes of another kind than 1.
        GMFLod* AddLod();

        GMFFile* file;
        int32_t kind;
        int32_t index = 0;
        int32_t flags = 0;
        int32_t parent = 0;
        double position[3] = {0, 0, 0};
        float rotation[3] = {0, 0, 0};
        float quaternion[4] = {0, 0, 0, 1};
        double scale[3] = {1, 1, 1};
        double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float color[4] = {1, 1, 1, 1};
        std::u16string name;
        std::vector<GMFLod*> lods;
    };
}
