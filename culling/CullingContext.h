#pragma once

#include "culling/CullingBuffer.h"

namespace Vornek::Culling
{
    // The culling twin of a window's render context: the culling buffer of its swap chain.
    class CullingContext : public CullingBuffer
    {
    public:
        CullingContext() = default;
        ~CullingContext() override = default;
    };
}
