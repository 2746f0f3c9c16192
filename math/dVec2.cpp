/*
 * Gives the double pair its unit-length form and its text.
 */
#include "math/dVec2.h"

#include "math/MathText.h"

namespace Vornek
{
    dVec2 dVec2::Normalize() const
    {
        const double length = Length();
        // A zero length would make the reciprocal infinite and the components not-a-number, so
        // zero comes back instead.
        if (length == 0)
            return {};
        return *this * (1.0 / length);
    }

    WString dVec2::ToString() const { return MathText::Join({WString(x), WString(y)}); }
}
