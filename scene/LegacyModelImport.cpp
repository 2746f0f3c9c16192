// The model asset's import of the earlier chunked model format.
#include "scene/ModelBase.h"

namespace Vornek
{
    bool ModelBase::LoadChunk(const Core::Chunk&, std::shared_ptr<Stream>, std::shared_ptr<Object>, LoadFlags,
                              std::shared_ptr<Object>)
    {
        return false;
    }
}
