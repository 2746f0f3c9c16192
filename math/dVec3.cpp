#include "math/dVec3.h"

namespace Vornek
{
    dVec3 dVec3::Normalize() const
    {
        const double length = Length();
        if (length == 0)
            return {};
        return *this * (1.0 / length);
    }
}
