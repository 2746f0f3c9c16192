/*
 * Ends a failed range check in RuntimeError, which must not return.
 */
#include "math/MathError.h"

#include "core/Print.h"

namespace Vornek
{
    void RaiseIndexOutOfRange()
    {
        RuntimeError(u"Index out of range.");
    }
}
