#pragma once

namespace Vornek
{
    // Raised by the range-checked index operators of the math types ("Index out of range.").
    [[noreturn]] void RaiseIndexOutOfRange();
}
