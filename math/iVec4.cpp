/*
 * Builds the vector's text through the same helper as dVec4.
 */
#include "math/iVec4.h"

#include "math/MathText.h"

namespace Vornek
{
    WString iVec4::ToString() const { return MathText::Components4(*this); }
}
