#pragma once

// The X server's test extension, loaded at run time (only its shared library is installed): pointer motion, button
// and key presses as if a user made them. Include after gtest: the X11 headers' macros would clash with it.

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace Vornek::Tests
{
    struct SyntheticInput
    {
        using Motion = int (*)(::Display*, int, int, int, unsigned long);
        using Button = int (*)(::Display*, unsigned int, int, unsigned long);
        using Key = int (*)(::Display*, unsigned int, int, unsigned long);

        SyntheticInput()
        {
            library = dlopen("libXtst.so.6", RTLD_NOW);
            if (!library)
                return;
            motion = reinterpret_cast<Motion>(dlsym(library, "XTestFakeMotionEvent"));
            button = reinterpret_cast<Button>(dlsym(library, "XTestFakeButtonEvent"));
            key = reinterpret_cast<Key>(dlsym(library, "XTestFakeKeyEvent"));
        }
        // The library stays loaded: displays it has touched call back into it when they close.
        bool Ready() const { return motion && button && key; }

        void* library = nullptr;
        Motion motion = nullptr;
        Button button = nullptr;
        Key key = nullptr;
    };
}
