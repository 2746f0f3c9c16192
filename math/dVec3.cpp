#include "math/dVec3.h"

#include "math/MathError.h"

namespace Vornek
{
    double& dVec3::operator[](int i)
    {
        switch (i)
        {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: RaiseIndexOutOfRange();
        }
    }

    const double& dVec3::operator[](int i) const
    {
        return const_cast<dVec3&>(*this)[i];
    }

    dVec3 dVec3::Normalize() const
    {
        const double length = Length();
        if (length == 0)
            return {};
        return *this * (1.0 / length);
    }
}
