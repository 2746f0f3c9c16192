/*
 * Formats the four components as text through the shared MathText helper.
 */
#include "math/Vec4.h"

#include "math/MathText.h"

namespace Vornek
{
    WString Vec4::ToString() const { return MathText::Components4(*this); }
}
