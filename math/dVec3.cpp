/*
 * Gives the double 3-vector its unit-length form and its text.
 */
#include "math/dVec3.h"

#include "math/MathText.h"

namespace Vornek
{
    dVec3 dVec3::Normalize() const
    {
        const double length = Length();
        // Without this exit a zero vector would be multiplied by infinity and turn into
        // not-a-number.
        if (length == 0)
            return {};
        return *this * (1.0 / length);
    }

    WString dVec3::ToString() const { return MathText::Components3(*this); }
}
