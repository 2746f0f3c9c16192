#include "math/Vec2.h"

#include "math/MathError.h"

namespace Vornek
{
    float& Vec2::operator[](int n)
    {
        if (n == 0)
            return x;
        if (n == 1)
            return y;
        RaiseIndexOutOfRange();
    }

    const float& Vec2::operator[](int n) const
    {
        return const_cast<Vec2&>(*this)[n];
    }

    Vec2 Vec2::Normalize() const
    {
        const float length = Length();
        if (length == 0)
            return {};
        return *this * (1.0f / length);
    }
}
