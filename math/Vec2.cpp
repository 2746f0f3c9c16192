#include "math/Vec2.h"

namespace Vornek
{
    Vec2 Vec2::Normalize() const
    {
        const float length = Length();
        if (length == 0)
            return {};
        return *this * (1.0f / length);
    }
}
