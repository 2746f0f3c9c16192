/*
 * Arithmetic of the integer pair, done per component through the IntegerArithmetic helpers, with
 * scaling by a float on the side.
 */
#include "math/iVec2.h"

#include "math/IntegerArithmetic.h"
#include "math/MathText.h"

namespace Vornek
{
    using namespace IntegerArithmetic;

    iVec2 iVec2::operator+(const iVec2& b) const { return {Add(x, b.x), Add(y, b.y)}; }
    iVec2 iVec2::operator-(const iVec2& b) const { return {Subtract(x, b.x), Subtract(y, b.y)}; }
    iVec2 iVec2::operator*(const iVec2& b) const { return {Multiply(x, b.x), Multiply(y, b.y)}; }
    iVec2 iVec2::operator/(const iVec2& b) const { return {Divide(x, b.x), Divide(y, b.y)}; }
    iVec2 iVec2::operator-() const { return {Negate(x), Negate(y)}; }

    iVec2& iVec2::operator+=(const iVec2& b) { return *this = *this + b; }
    iVec2& iVec2::operator-=(const iVec2& b) { return *this = *this - b; }
    iVec2& iVec2::operator*=(const iVec2& b) { return *this = *this * b; }
    iVec2& iVec2::operator/=(const iVec2& b) { return *this = *this / b; }

    iVec2 iVec2::operator*(float s) const
    {
        // The components pass through float, which holds integers exactly only up to 16777216.
        // Halving (7, -7) gives 3.5 and -3.5, truncated to (3, -3).
        return {Truncate(float(x) * s), Truncate(float(y) * s)};
    }

    iVec2 iVec2::operator/(float s) const
    {
        // The reciprocal is rounded before it is used, so an even quotient can land just under a
        // whole number: 41 / 41 comes to 0.99999994 and truncates to 0.
        const float r = 1.0f / s;
        return {Truncate(float(x) * r), Truncate(float(y) * r)};
    }

    WString iVec2::ToString() const { return MathText::Join({WString(x), WString(y)}); }
}
