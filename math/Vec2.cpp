/*
 * Scales a pair to unit length, with a zero length giving (0, 0) instead of a division by zero,
 * and formats it as text.
 */
#include "math/Vec2.h"

#include "math/MathText.h"

namespace Vornek
{
    Vec2 Vec2::Normalize() const
    {
        const float length = Length();
        if (length == 0)
            return {};
        return *this * (1.0f / length);
    }

    WString Vec2::ToString() const { return MathText::Join({WString(x), WString(y)}); }
}
