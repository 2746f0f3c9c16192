#include "math/dVec2.h"

#include "math/MathError.h"

namespace Vornek
{
    double& dVec2::operator[](int n)
    {
        if (n == 0)
            return x;
        if (n == 1)
            return y;
        RaiseIndexOutOfRange();
    }

    const double& dVec2::operator[](int n) const
    {
        return const_cast<dVec2&>(*this)[n];
    }

    dVec2 dVec2::Normalize() const
    {
        const double length = Length();
        if (length == 0)
            return {};
        return *this * (1.0 / length);
    }
}
