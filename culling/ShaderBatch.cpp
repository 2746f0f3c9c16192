/*
 * Keeps each filed batch and its index at matching positions.
 */
#include "culling/ShaderBatch.h"

namespace Vornek::Culling
{
    void ShaderBatch::File(SurfaceBatch& batch, uint32_t index)
    {
        surfacebatches.push_back(&batch);
        filed.push_back(index);
    }
}
