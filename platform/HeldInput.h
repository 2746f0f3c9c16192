#pragma once

namespace Vornek::Platform
{
    // Drops the key presses, typing, pointer moves, clicks and wheel turns the window system has queued for the
    // program's windows: after the main thread waited (a message box, a script run), they were aimed at a window
    // as it was before the wait, not at what has taken its place. Key releases stay, so no key is left held. Main
    // thread only; nothing without a video system.
    void DropInputMadeMeanwhile();
}
