#include "math/MathError.h"

#include <stdexcept>

namespace Vornek
{
    void RaiseIndexOutOfRange()
    {
        throw std::out_of_range("Index out of range.");
    }
}
