/*
 * Fills in a node's links, transform and levels of detail. Parents are held as indices rather than
 * pointers, and each transform setter stores its values and raises its own flag. No setter clears
 * a flag, so a node given both Euler angles and a quaternion carries both bits.
 */
#include "assets/PluginSDK/GMFNode.h"

#include "assets/PluginSDK/GMFFile.h"

#include <algorithm>

namespace PluginSDK
{
    GMFNode::GMFNode(GMFFile* file, int32_t kind) : file(file), kind(kind)
    {
        file->nodes.push_back(this);
        index = static_cast<int32_t>(file->nodes.size());
    }

    GMFNode::~GMFNode()
    {
        for (GMFLod* lod : lods)
            delete lod;
    }

    void GMFNode::SetParent(const GMFNode* node)
    {
        parent = node ? node->index : 0;
    }

    void GMFNode::SetPosition(double x, double y, double z)
    {
        position[0] = x, position[1] = y, position[2] = z;
        flags |= HasPosition;
    }

    void GMFNode::SetRotation(float x, float y, float z)
    {
        rotation[0] = x, rotation[1] = y, rotation[2] = z;
        flags |= HasRotation;
    }

    void GMFNode::SetRotation(float x, float y, float z, float w)
    {
        quaternion[0] = x, quaternion[1] = y, quaternion[2] = z, quaternion[3] = w;
        flags |= HasQuaternion;
    }

    void GMFNode::SetScale(double x, double y, double z)
    {
        scale[0] = x, scale[1] = y, scale[2] = z;
        flags |= HasScale;
    }

    void GMFNode::SetMatrix(const float* rows)
    {
        std::copy(rows, rows + 16, matrix);
        flags |= HasMatrix;
    }

    // Reads 16 values, as the float overload does; that one widens them to the double storage.
    void GMFNode::SetMatrix(const double* rows)
    {
        std::copy(rows, rows + 16, matrix);
        flags |= HasMatrix;
    }

    // Sets no flag, unlike the transform setters.
    void GMFNode::SetColor(float r, float g, float b, float a)
    {
        color[0] = r, color[1] = g, color[2] = b, color[3] = a;
    }

    GMFLod* GMFNode::AddLod()
    {
        if (kind != 1)
            return nullptr;
        // The node keeps ownership and deletes the level in its destructor, so callers must not
        // delete the returned pointer.
        lods.push_back(new GMFLod(file));
        return lods.back();
    }
}
