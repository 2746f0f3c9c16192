#pragma once

namespace Vornek::Platform
{
    // Shows a cursor shape now: 1 arrow, 2 hand, 3 cross, 4 text beam, 5 north-south, 6 west-east, 7 north-east to
    // south-west, 8 north-west to south-east, 9 four arrows, 10-12 the drag cursors (move, copy, link), drawn by the
    // layer. Other kinds change nothing.
    void ApplyCursorShape(int kind);

    // Counted hiding of the pointer: it is visible while every hide has been matched by a show.
    void ShowSystemPointer(bool show);
}
