/*
 * Builds the vector's text through the same helper as iVec4.
 */
#include "math/dVec4.h"

#include "math/MathText.h"

namespace Vornek
{
    WString dVec4::ToString() const { return MathText::Components4(*this); }
}
