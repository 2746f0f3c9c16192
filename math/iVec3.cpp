/*
 * Builds the vector's text through the same helper as dVec3.
 */
#include "math/iVec3.h"

#include "math/MathText.h"

namespace Vornek
{
    WString iVec3::ToString() const { return MathText::Components3(*this); }
}
